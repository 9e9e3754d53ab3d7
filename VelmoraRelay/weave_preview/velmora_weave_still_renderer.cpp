/*
 * Turns requests into still pictures, one at a time. enqueue() fills the queue, startNext() takes
 * its head, build() makes a new window and page for it, and tick() then captures and asks the
 * judge until finish() delivers a reply and tears the scene down. The QML engine, component and
 * timer serve all requests, while the window, item and OpenGL objects belong to a single one. A
 * failure is delivered as a reply with a null image, after which the queue goes on.
 */
#include "VelmoraRelay/weave_preview/velmora_weave_still_renderer.h"

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsDevice>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace velmora {

namespace {

// The weave's own page, frozen, counting as visible (the helper has no window the user sees, so
// there is no activity to follow).
const QByteArray kScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Item {
    property bool showsContent: false
    property bool held: false
    readonly property VelmoraHolographicWeaveSurface surface: page.surface
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraHolographicWeavePage {
        id: page
        anchors.fill: parent
        frozen: true
        showsContent: parent.showsContent
    }
    Rectangle {
        anchors.fill: parent
        color: page.surface.coverColor
        visible: parent.held
    }
}
)";

// At the judge's default settle limit of 3000 ms, a page that keeps changing is read at most about
// 60 times before its picture is taken.
constexpr int kTickMs = 50;

// For tests: how long the page's drawing is kept from the view after the page has reported it, as a
// slow compositor on a loaded machine would.
qint64 heldDrawingMs()
{
    // An unset, malformed or negative value gives 0, which turns the hold off; "250" gives 250.
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("VELMORA_WEAVE_PREVIEW_HOLD_DRAWING_MS").toLongLong(&ok);
    return ok && ms > 0 ? ms : 0;
}

} // namespace

VelmoraWeaveStillRenderer::VelmoraWeaveStillRenderer(std::function<void(const Reply&)> deliver, QObject* parent)
    : QObject(parent), m_deliver(std::move(deliver))
{
    m_software = QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
    m_holdMs = heldDrawingMs();
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_component = new QQmlComponent(m_engine, this);
    // A compile error in the scene does not show here; it surfaces in build(), when creating the
    // item yields nothing.
    m_component->setData(kScene, QUrl(QStringLiteral("qrc:/velmora/weave_preview/still.qml")));
    m_ticker = new QTimer(this);
    m_ticker->setInterval(kTickMs);
    connect(m_ticker, &QTimer::timeout, this, &VelmoraWeaveStillRenderer::tick);
}

VelmoraWeaveStillRenderer::~VelmoraWeaveStillRenderer()
{
    // The item has to go before the QML engine, which is a child object and is deleted only after
    // this body.
    tearDown();
}

void VelmoraWeaveStillRenderer::enqueue(const Request& request)
{
    // The newer request takes over the older one's place, so with A1, B1 queued, A2 gives A2, B1.
    // A request already being drawn has left the queue and is not replaced.
    for (Request& queued : m_queue) {
        if (queued.previewID == request.previewID) {
            queued = request;
            return;
        }
    }
    m_queue.append(request);
    if (!m_current)
        startNext();
}

void VelmoraWeaveStillRenderer::startNext()
{
    if (m_queue.isEmpty()) {
        m_current.reset();
        return;
    }
    m_current = m_queue.takeFirst();
    build(*m_current);
}

// The request refers into m_current, which finish() resets, so each failing path returns straight
// after finish() without reading it again.
void VelmoraWeaveStillRenderer::build(const Request& request)
{
    tearDown();
    const qreal ratio = request.devicePixelRatio;
    const QSize pixels = request.pixelSize;
    // 600x400 pixels at ratio 2 give a logical 300x200. An odd width of 301 gives 150.5, which the
    // window rounds to 151 while the content item keeps the fraction.
    const QSizeF logical(pixels.width() / ratio, pixels.height() / ratio);
    if (m_software) {
        // A window that is never shown: the software scene graph draws it into an image on asking.
        m_window = new QQuickWindow;
    } else {
        m_control = new QQuickRenderControl;
        m_window = new QQuickWindow(m_control);
        m_context = new QOpenGLContext;
        // Sharing has to be set before create(). It lets this context use the textures the web
        // engine draws its pages into.
        m_context->setShareContext(QOpenGLContext::globalShareContext());
        m_context->create();
        m_surface = new QOffscreenSurface;
        m_surface->setFormat(m_context->format());
        m_surface->create();
        if (!m_context->isValid() || !m_context->makeCurrent(m_surface)) {
            std::fputs("velmora-weave-preview: no OpenGL context\n", stderr);
            finish({});
            return;
        }
        // Has to come before initialize(), or the scene graph would make a context of its own
        // instead of adopting this one.
        m_window->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(m_context));
        if (!m_control->initialize()) {
            std::fputs("velmora-weave-preview: the render control did not start\n", stderr);
            finish({});
            return;
        }
        // Needs the context made current above. The window draws into this texture, and capture()
        // reads it back.
        m_framebuffer = std::make_unique<QOpenGLFramebufferObject>(pixels, QOpenGLFramebufferObject::CombinedDepthStencil);
        QQuickRenderTarget target = QQuickRenderTarget::fromOpenGLTexture(m_framebuffer->texture(), pixels);
        target.setDevicePixelRatio(ratio);
        m_window->setRenderTarget(target);
    }
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_window->resize(logical.toSize());
    m_window->contentItem()->setSize(logical);
    // Initial properties are in place before the bindings are first evaluated, so a held scene is
    // covered from its first frame.
    QObject* made = m_component->createWithInitialProperties(
        {{QStringLiteral("showsContent"), request.showsContent}, {QStringLiteral("held"), m_holdMs > 0}});
    m_item = qobject_cast<QQuickItem*>(made);
    if (!m_item) {
        std::fprintf(stderr, "velmora-weave-preview: %s\n", qPrintable(m_component->errorString()));
        delete made;
        finish({});
        return;
    }
    // This sets the visual parent only; tearDown() deletes the item itself.
    m_item->setParentItem(m_window->contentItem());
    m_item->setSize(logical);
    // The clock starts with the page, so time spent in the queue does not count towards the
    // judge's page limit.
    m_started.start();
    m_judge.reset();
    m_heldSinceMs = -1;
    m_ticker->start();
}

// Pointers are nulled as they are deleted because this runs repeatedly: from finish(), again from
// build(), and from the destructor, also after a build that stopped halfway.
void VelmoraWeaveStillRenderer::tearDown()
{
    m_ticker->stop();
    delete m_item;
    m_item = nullptr;
    // Freeing the framebuffer and the scene graph's resources needs their context current.
    if (m_context && m_surface)
        m_context->makeCurrent(m_surface);
    m_framebuffer.reset();
    delete m_window;
    m_window = nullptr;
    delete m_control;
    m_control = nullptr;
    if (m_context)
        m_context->doneCurrent();
    delete m_surface;
    m_surface = nullptr;
    delete m_context;
    m_context = nullptr;
}

QImage VelmoraWeaveStillRenderer::capture()
{
    if (m_software)
        return m_window->grabWindow();
    m_context->makeCurrent(m_surface);
    // The order is fixed: polishing settles the layout, sync() copies the items into the scene
    // graph, and the framebuffer is read only after endFrame() has submitted the drawing.
    m_control->polishItems();
    m_control->beginFrame();
    m_control->sync();
    m_control->render();
    m_control->endFrame();
    return m_framebuffer->toImage();
}

void VelmoraWeaveStillRenderer::tick()
{
    if (!m_item)
        return;
    const auto* surface = m_item->property("surface").value<VelmoraHolographicWeaveSurface*>();
    // The hold counts from the first tick that finds the surface's cover gone. With a hold of 500
    // ms and the cover gone at 1200 ms, the rectangle goes at the first tick from 1700 ms on;
    // until then the judge gets a revealed page showing a plain fill.
    if (m_item->property("held").toBool() && surface && !surface->coverShown()) {
        if (m_heldSinceMs < 0)
            m_heldSinceMs = m_started.elapsed();
        if (m_started.elapsed() - m_heldSinceMs >= m_holdMs)
            m_item->setProperty("held", false);
    }
    // Drawing every tick hands the web view's latest frame on and lets it draw the next.
    const QImage image = capture();
    // Without a surface the page counts as neither revealed nor failed, which leaves the judge its
    // page limit to end the wait.
    const VelmoraWeaveStillJudge::Reading reading{surface && !surface->coverShown(), surface && surface->pageFailed(), image,
                                                  m_started.elapsed()};
    switch (m_judge.judge(reading)) {
    case VelmoraWeaveStillJudge::Verdict::Wait:
        return;
    case VelmoraWeaveStillJudge::Verdict::Take:
        finish(m_judge.picture());
        return;
    case VelmoraWeaveStillJudge::Verdict::Fail:
        std::fprintf(stderr, "velmora-weave-preview: %s\n", qPrintable(m_judge.failure()));
        finish({});
        return;
    }
}

void VelmoraWeaveStillRenderer::finish(const QImage& image)
{
    m_ticker->stop();
    if (m_current) {
        Reply reply{m_current->previewID, m_current->generation, image};
        // The software path sets no ratio on its window, so a 600x400 request at ratio 2 may be
        // grabbed as 300x200 and is scaled up here. A null image stays null and tells the receiver
        // of the failure.
        if (!image.isNull() && image.size() != m_current->pixelSize)
            reply.image = image.scaled(m_current->pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_deliver(reply);
    }
    tearDown();
    m_current.reset();
    // Later, so that a finish inside build() does not recurse.
    QMetaObject::invokeMethod(this, &VelmoraWeaveStillRenderer::startNext, Qt::QueuedConnection);
}

} // namespace velmora

#include "moc_velmora_weave_still_renderer.cpp"
