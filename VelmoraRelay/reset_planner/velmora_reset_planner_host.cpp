/*
 * Shows the planner as a card over the content a host wraps, and loads the adapted page into a
 * view. A host covers its content only while it is active and its session is presented; opening
 * goes through that session, whose signal the host passes on as its own. A page model takes its
 * session and sidebar flag first, then on completion builds its document, registers it with the
 * session's pages and request guard, and announces the URL.
 */
#include "VelmoraRelay/reset_planner/velmora_reset_planner_host.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_document.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_pages.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"


#include <algorithm>

namespace velmora {

namespace reset_planner_host {

QSizeF cardSize(QSizeF area)
{
    // Raising to zero before capping keeps a tiny host from getting a negative card: a width of 20
    // gives -12 and then 0, 1000 gives 968, and 1300 gives 1268, cut to 1100.
    return {std::min(std::max(area.width() - 32, 0.0), 1100.0), std::min(std::max(area.height() - 32, 0.0), 800.0)};
}

} // namespace reset_planner_host

VelmoraResetPlannerHost::VelmoraResetPlannerHost(QQuickItem* parent) : QQuickItem(parent) {}

VelmoraResetPlannerSession* VelmoraResetPlannerHost::session()
{
    if (!m_session) {
        // The own session is kept once made, so a host whose given session is cleared or destroyed
        // falls back to the same one.
        if (!m_ownSession)
            m_ownSession = new VelmoraResetPlannerSession(false, this);
        setSession(m_ownSession);
    }
    return m_session;
}

void VelmoraResetPlannerHost::setSession(VelmoraResetPlannerSession* session)
{
    if (session == m_session)
        return;
    // Read before the swap, because isCovering() looks at the current session; replacing one
    // presented session with another then sends no covering signal.
    const bool wasCovering = isCovering();
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &VelmoraResetPlannerSession::presentedChanged, this,
                &VelmoraResetPlannerHost::coveringChanged);
    emit sessionChanged();
    if (wasCovering != isCovering())
        emit coveringChanged();
}

bool VelmoraResetPlannerHost::isCovering() const { return m_active && m_session && m_session->isPresented(); }

qreal VelmoraResetPlannerHost::cardWidth() const { return reset_planner_host::cardSize(size()).width(); }

qreal VelmoraResetPlannerHost::cardHeight() const { return reset_planner_host::cardSize(size()).height(); }

QColor VelmoraResetPlannerHost::dimmerColor() const { return QColor::fromRgbF(0, 0, 0, 0.38f); }

void VelmoraResetPlannerHost::openResetPlanner(const std::optional<CodexResetGuidance>& plan)
{
    // A session that is already presented takes the new plan without a further covering signal,
    // since its presented flag does not change.
    session()->present(plan);
}

QMetaObject::Connection VelmoraResetPlannerHost::observeResetPlannerPresentation(QObject* context,
                                                                                 std::function<void()> changed)
{
    return connect(this, &VelmoraResetPlannerHost::coveringChanged, context, std::move(changed));
}

void VelmoraResetPlannerHost::componentComplete()
{
    QQuickItem::componentComplete();
    session();
    updateActive();
}

void VelmoraResetPlannerHost::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        updateActive();
}

void VelmoraResetPlannerHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        emit cardSizeChanged();
}

void VelmoraResetPlannerHost::updateActive()
{
    // Hosts start out active, so an outermost one sends nothing here; one found to be nested turns
    // inactive and stops covering even while its session is presented.
    const bool active = VelmoraResetPlannerOpener::outermost(this) == this;
    if (active == m_active)
        return;
    const bool wasCovering = isCovering();
    m_active = active;
    emit activeChanged();
    if (wasCovering != isCovering())
        emit coveringChanged();
}

VelmoraResetPlannerPageModel::VelmoraResetPlannerPageModel(QObject* parent) : QObject(parent) {}

VelmoraResetPlannerPageModel::~VelmoraResetPlannerPageModel() = default;

void VelmoraResetPlannerPageModel::setSession(VelmoraResetPlannerSession* session)
{
    if (session == m_session || m_loaded)
        return;
    m_session = session;
    emit changed();
}

void VelmoraResetPlannerPageModel::setSidebar(bool sidebar)
{
    if (sidebar == m_sidebar || m_loaded)
        return;
    m_sidebar = sidebar;
    emit changed();
}

QObject* VelmoraResetPlannerPageModel::profile() const { return m_profile; }

QString VelmoraResetPlannerPageModel::unavailableTitle() const { return localizedText(u"Reset planner unavailable"); }

QUrl VelmoraResetPlannerPageModel::unavailableSymbol() const
{
    return velmora_symbol_image::url(u"chart.xyaxis.line", QColor(255, 255, 255, 153));
}

QColor VelmoraResetPlannerPageModel::placeholderColor() const { return QColor(255, 255, 255, 217); }

QString VelmoraResetPlannerPageModel::closeLabel() const { return localizedText(u"Close reset planner"); }

QUrl VelmoraResetPlannerPageModel::closeSymbol() const { return velmora_symbol_image::url(u"xmark"); }

bool VelmoraResetPlannerPageModel::allowsNavigation(const QUrl& url)
{
    QUrl document = url;
    // Jumps within the page differ only in the fragment, so it is dropped before the comparison.
    document.setFragment(QString());
    if (!m_url.isEmpty() && document == m_url)
        return true;
    ++m_refusedNavigations;
    return false;
}

void VelmoraResetPlannerPageModel::componentComplete()
{
    m_loaded = true;
    const std::optional<CodexResetGuidance> plan = m_session ? m_session->plan() : std::nullopt;
    const auto document = resetPlannerDocument(plan, m_session, m_sidebar);
    if (!document)
        return;
    VelmoraResetPlannerSession* holder = m_session;
    if (!holder)
        holder = m_ownProfileHolder = new VelmoraResetPlannerSession(false, this);
    reset_planner_document::Inputs inputs;
    inputs.windowSidebar = m_session && m_session->usesWindowSidebar();
    inputs.sidebar = m_sidebar;
    // Pages are keyed by name, and a session's card and sidebar views can be up together; with one
    // shared name the later document would replace the earlier.
    const QString name = [&] {
        switch (reset_planner_document::mode(inputs)) {
        case reset_planner_document::Mode::dialog:
            return QStringLiteral("dialog.html");
        case reset_planner_document::Mode::chartOnly:
            return QStringLiteral("chart.html");
        case reset_planner_document::Mode::sidebar:
            return QStringLiteral("sidebar.html");
        }
        return QString();
    }();
    // Pages and guard are null whenever the profile is, so the check on it has to come before they
    // are used.
    m_profile = holder->profile();
    // Without a web engine the view stays unavailable.
    if (!m_profile)
        return;
    m_url = holder->pages()->addDocument(name, *document);
    // The guard refuses frames whose URL it does not know, so this comes before the signal that
    // hands the URL to the view.
    holder->requestGuard()->allowDocument(m_url);
    emit changed();
}

} // namespace velmora

#include "moc_velmora_reset_planner_host.cpp"
