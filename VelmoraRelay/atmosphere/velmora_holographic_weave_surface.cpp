/*
 * Takes a web page background from construction to dismantling. The constructor prepares the
 * profile, the request guard and the web channel; make() then runs once, adds the scripts, loads
 * the page files and starts the server. The server's answer sets the origin and page address, the
 * finished load opens the way for scripts sent to the page, and a matching ready report lifts the
 * cover. Flags for made, loaded and dismantled decide which late calls still count, and the origin
 * and last pushed content choice decide which reports are believed.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_bridge.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_request_guard.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlWebChannel>
#include <QUrlQuery>

namespace velmora {

namespace {

const QLoggingCategory& category()
{
    return logCategory("velmora.atmosphere");
}

// The web channel's page side, which the bridge uses to post its reports; it comes with the web
// engine.
QString webChannelScript()
{
    // Read once, on the first call. A file that cannot be opened gives an empty script, kept for
    // the rest of the run.
    static const QString script = [] {
        QFile file(u":/qtwebchannel/qwebchannel.js"_qs);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return script;
}

void insertScript(QObject* profile, const VelmoraWebUserScript& script)
{
    VelmoraWebEngine* engine = web_engine::webEngine();
    if (!engine || !engine->insertUserScript(profile, script))
        qCWarning(category()).noquote() << "Holographic Weave could not add the script" << script.name;
}

// Only a real Boolean overrides: true or false is taken as is, while undefined or a number such as
// 1 falls back to the application's state.
bool computedActivity(const QVariant& override)
{
    if (override.typeId() == QMetaType::Bool)
        return override.toBool();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// A missing key gives an invalid variant and so reads as "off" in the log line.
QString onOff(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool() ? u"on"_qs : u"off"_qs;
}

} // namespace

VelmoraHolographicWeaveStatusPort::VelmoraHolographicWeaveStatusPort(VelmoraHolographicWeaveSurface* surface)
    : QObject(surface), m_surface(surface)
{
}

void VelmoraHolographicWeaveStatusPort::postMessage(const QVariantMap& body)
{
    // With no view the address is empty; its host cannot equal the origin's, so receiveStatus()
    // drops the report.
    const QObject* view = m_surface->view();
    m_surface->receiveStatus(body, view ? view->property("url").toUrl() : QUrl());
}

VelmoraHolographicWeaveSurface::VelmoraHolographicWeaveSurface(QObject* parent) : QObject(parent)
{
    m_guard = new VelmoraHolographicWeaveRequestGuard(this);
    // Off the record: nothing the page does is cached or stored between runs.
    if (VelmoraWebEngine* engine = web_engine::webEngine()) {
        // The filter may be called after the guard is gone; the pointer is then null and every
        // request is blocked.
        QPointer<VelmoraHolographicWeaveRequestGuard> guard(m_guard);
        m_profile = engine->makeProfile(this, [guard](const VelmoraWebRequest& request) {
            return !guard || guard->blocks(request.url);
        });
        m_loadSucceededStatus = engine->loadSucceededStatus();
    }
    m_port = new VelmoraHolographicWeaveStatusPort(this);
    m_channel = new QQmlWebChannel(this);
    m_channel->registerObject(QString::fromLatin1(holographic_weave::kStatusHandler), m_port);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this] { updateActivity(); });
    m_active = computedActivity(m_activityOverride);
}

VelmoraHolographicWeaveSurface::~VelmoraHolographicWeaveSurface()
{
    dismantle();
}

QColor VelmoraHolographicWeaveSurface::coverColor()
{
    return QColor(9, 11, 11);
}

void VelmoraHolographicWeaveSurface::setActivityOverride(const QVariant& value)
{
    // Every non-Boolean becomes the same empty variant, so going from undefined to 1 is no change
    // and returns early.
    const QVariant next = value.typeId() == QMetaType::Bool ? value : QVariant();
    if (next == m_activityOverride)
        return;
    m_activityOverride = next;
    updateActivity();
}

void VelmoraHolographicWeaveSurface::updateActivity()
{
    // The application can still change state between dismantle() and destruction; the background
    // must stay inactive then.
    if (!m_dismantled)
        setActive(computedActivity(m_activityOverride));
}

void VelmoraHolographicWeaveSurface::setActive(bool active)
{
    const bool changed = active != m_active;
    m_active = active;
    if (changed)
        emit activeChanged();
    // The page hears its visibility on every update, changed or not.
    tellVisibility();
}

void VelmoraHolographicWeaveSurface::setFrozen(bool frozen)
{
    // Only the value at the surface's making counts.
    if (frozen == m_frozen || m_made)
        return;
    m_frozen = frozen;
    emit frozenChanged();
}

void VelmoraHolographicWeaveSurface::setShowsContent(bool shows)
{
    if (shows == m_showsContent)
        return;
    m_showsContent = shows;
    emit showsContentChanged();
    // Before make() the value is only stored, because make() copies it into the bridge script.
    // Afterwards the pushed value is updated even while the page is still loading: evaluate()
    // drops the script then, and handleLoading() sends the latest choice.
    if (m_made && shows != m_pushedContent) {
        m_pushedContent = shows;
        pushContent();
    }
}

void VelmoraHolographicWeaveSurface::setView(QObject* view)
{
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
}

void VelmoraHolographicWeaveSurface::componentComplete()
{
    make();
}

void VelmoraHolographicWeaveSurface::make()
{
    if (m_made || m_dismantled)
        return;
    // Set before the steps that can fail, so a failed attempt is not repeated and `frozen` can no
    // longer change.
    m_made = true;
    m_pushedContent = m_showsContent;
    if (!m_profile) {
        qCWarning(category()).noquote() << "Holographic Weave: no web engine to show the page with";
        return;
    }
    // Both scripts are added before the page address is published, so the first load already finds
    // them.
    insertScript(m_profile, {u"velmora-web-channel"_qs, webChannelScript(), true});
    insertScript(m_profile, {u"velmora-holographic-bridge"_qs, holographicWeaveBridgeScript(m_showsContent), false});

    auto resources = m_resourceFolder.isEmpty() ? VelmoraHolographicWeaveResources::fromResources()
                                                : VelmoraHolographicWeaveResources::fromFolder(m_resourceFolder);
    if (!resources) {
        qCWarning(category()).noquote() << "Holographic Weave resources:" << resources.error().message;
        return;
    }
    m_server = std::make_unique<VelmoraHolographicWeaveServer>(std::move(*resources));
    // The answer arrives later, when the surface may be gone. The raw server pointer is only
    // compared, never followed.
    QPointer<VelmoraHolographicWeaveSurface> self(this);
    const VelmoraHolographicWeaveServer* server = m_server.get();
    const bool still = m_frozen;
    m_server->start([self, server, still](const VelmoraHolographicWeaveServer::StartResult& result) {
        if (self)
            self->handleServerStart(result, server, still);
    });
}

void VelmoraHolographicWeaveSurface::handleServerStart(const VelmoraHolographicWeaveServer::StartResult& result,
                                                       const VelmoraHolographicWeaveServer* server, bool still)
{
    // An answer already on its way to the main thread can arrive after dismantle() has destroyed
    // the server.
    if (m_dismantled || !m_server || m_server.get() != server)
        return;
    if (!result) {
        qCWarning(category()).noquote() << "Holographic Weave resource host:" << result.error();
        return;
    }
    m_origin = result.value();
    m_guard->setOrigin(m_origin);
    QUrlQuery query;
    query.addQueryItem(u"embed"_qs, u"1"_qs);
    if (still)
        query.addQueryItem(u"still"_qs, u"1"_qs);
    QUrl page = m_origin;
    page.setQuery(query);
    m_pageUrl = page;
    emit pageUrlChanged();
}

bool VelmoraHolographicWeaveSurface::allowsNavigation(const QUrl& url) const
{
    return VelmoraHolographicWeaveRequestGuard::sameOrigin(url, m_origin);
}

void VelmoraHolographicWeaveSurface::handleLoading(int status)
{
    if (status != m_loadSucceededStatus || m_dismantled)
        return;
    // Must come first, since evaluate() discards scripts until it is set. Passing the current
    // activity to setActive() emits no change but still tells the page.
    m_loaded = true;
    setActive(m_active);
    pushContent();
}

void VelmoraHolographicWeaveSurface::receiveStatus(const QVariantMap& body, const QUrl& frameUrl)
{
    if (m_dismantled || !m_origin.isValid() || frameUrl.host() != m_origin.host() || frameUrl.port() != m_origin.port())
        return;
    const QVariant ready = body.value(u"ready"_qs);
    // A missing or non-Boolean `ready` counts as a failure report.
    const bool isReady = ready.typeId() == QMetaType::Bool && ready.toBool();
    QString phase = u"failed"_qs;
    if (isReady) {
        const QVariant content = body.value(u"content"_qs);
        const QVariant headline = body.value(u"headline"_qs);
        // A report for another choice or headline is dropped quietly: the bridge reports again
        // after every change of the choice.
        if (content.typeId() != QMetaType::Bool || content.toBool() != m_pushedContent
            || headline.typeId() != QMetaType::QString || headline.toString() != QString::fromUtf16(holographic_weave::kHeadline))
            return;
        // Later ready reports are only logged; nothing here puts the cover back.
        if (m_coverShown) {
            m_coverShown = false;
            emit coverShownChanged();
        }
        phase = u"frame ready"_qs;
    }
    const QVariant frames = body.value(u"frames"_qs);
    // All five values are filled in together, so a "%1" inside text from the page is not replaced
    // again.
    const QString line = u"Holographic Weave %1 (content: %2; headline: %3; frame: %4): %5"_qs.arg(
        phase, onOff(body.value(u"content"_qs)), body.value(u"headline"_qs).toString(),
        frames.isValid() && !frames.isNull() ? frames.toString() : QString(), body.value(u"status"_qs).toString());
    if (isReady) {
        qCInfo(category()).noquote() << line;
    } else {
        qCWarning(category()).noquote() << line;
        // A failure reported after the cover has lifted is logged but does not set the flag.
        if (m_coverShown && !m_pageFailed) {
            m_pageFailed = true;
            emit pageFailedChanged();
        }
    }
}

void VelmoraHolographicWeaveSurface::tellVisibility()
{
    evaluate(u"window.postMessage({type:'holographic-weave-visibility',visible:"_qs + (m_active ? u"true"_qs : u"false"_qs)
             + u"},window.location.origin)"_qs);
}

void VelmoraHolographicWeaveSurface::pushContent()
{
    // The "?." makes this a no-op on a page that has not defined the host object.
    evaluate(u"window.velmoraHolographicHost?.setContent("_qs + (m_pushedContent ? u"true"_qs : u"false"_qs) + u')');
}

void VelmoraHolographicWeaveSurface::evaluate(const QString& script)
{
    // Dropped scripts are not queued; the state they carried is sent again when a load succeeds.
    if (!m_loaded || !m_view)
        return;
    QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script));
}

// Runs once, whether the view or the destructor calls it first. The farewell to the page must
// precede clearing m_loaded, or evaluate() would discard it.
void VelmoraHolographicWeaveSurface::dismantle()
{
    if (m_dismantled)
        return;
    // A loaded page hears first that it is no longer visible.
    setActive(false);
    m_dismantled = true;
    m_loaded = false;
    // Blocks until the server's queue has closed the listener and its connections.
    m_server.reset();
    m_channel->deregisterObject(m_port);
    if (m_view)
        QMetaObject::invokeMethod(m_view, "stop");
    m_view = nullptr;
}

} // namespace velmora

#include "moc_velmora_holographic_weave_surface.cpp"
