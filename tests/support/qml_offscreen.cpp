/*
 * Loads a QML component or takes an existing window, shows it, and lets a test look up items,
 * click and take pictures of the result. Both load functions go through finishLoad, which puts an
 * Item root into a window of its own, while showWindow takes a finished window; these paths meet
 * in showAndWait. They fill one State, which find, click, grab and saveScreenshot then work on, so
 * a window has to be set before click is used.
 */
#include "support/qml_offscreen.h"
#include "support/event_loop_wait.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace velmora::testing {

// `window` and `root` only point at things; ownership lies in `ownedWindow` (filled for an Item
// root) and `rootObject`. The engine is declared first so that it is destroyed last, after the
// objects it created. Errors add up over several loads.
struct QmlOffscreen::State {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> ownedWindow;
    QQuickWindow* window = nullptr;
    QQuickItem* root = nullptr;
    std::unique_ptr<QObject> rootObject;
    QStringList errors;
};

QmlOffscreen::QmlOffscreen() : m_state(std::make_unique<State>())
{
    m_state->engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QmlOffscreen::~QmlOffscreen()
{
    // An Item root is only a visual child of the owned window, so it is deleted separately, and
    // before the window it is shown in.
    m_state->rootObject.reset();
    m_state->ownedWindow.reset();
}

QQmlEngine& QmlOffscreen::engine() { return m_state->engine; }

static bool showAndWait(QmlOffscreen::State& state);

static bool finishLoad(QmlOffscreen::State& state, QQmlComponent& component, const QVariantMap& props, QSize size)
{
    if (component.isError()) {
        for (const auto& e : component.errors())
            state.errors << e.toString();
        return false;
    }
    QObject* object = component.createWithInitialProperties(props);
    if (!object) {
        for (const auto& e : component.errors())
            state.errors << e.toString();
        return false;
    }
    // Ownership is taken before the type is known, so that an object that is neither Item nor
    // Window is still deleted.
    state.rootObject.reset(object);
    if (auto* window = qobject_cast<QQuickWindow*>(object)) {
        state.window = window;
        state.root = window->contentItem();
        // One missing dimension replaces both: a 300x0 window with a `size` of 800x600 becomes
        // 800x600. An Item below keeps the dimension it has and would become 300x600.
        if (window->width() <= 0 || window->height() <= 0)
            window->resize(size);
    } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
        state.ownedWindow = std::make_unique<QQuickWindow>();
        state.window = state.ownedWindow.get();
        state.window->resize(size);
        item->setParentItem(state.window->contentItem());
        if (item->width() <= 0)
            item->setWidth(size.width());
        if (item->height() <= 0)
            item->setHeight(size.height());
        state.root = item;
    } else {
        state.errors << QStringLiteral("root object is neither an Item nor a Window");
        return false;
    }
    return showAndWait(state);
}

static bool showAndWait(QmlOffscreen::State& state)
{
    // On a real display the window is mapped, sized and exposed asynchronously: a grab before its
    // first frame was drawn at its final size can come from a half-set-up surface, so wait for it.
    auto swapped = std::make_shared<bool>(false);
    // Connected before show() so that the first frame is not missed. The window as context makes
    // the lambda run in the window's thread, even when a render thread emits the signal.
    const QMetaObject::Connection frames =
        QObject::connect(state.window, &QQuickWindow::frameSwapped, state.window, [swapped] { *swapped = true; });
    state.window->show();
    QQuickWindow* window = state.window;
    const QSize wanted = window->size();
    runEventLoopUntil([&] { return window->isExposed() && *swapped && window->size() == wanted; },
                      std::chrono::seconds(30));
    QObject::disconnect(frames);
    QCoreApplication::processEvents();
    return true;
}

// The window stays the caller's and must outlive its use here.
bool QmlOffscreen::showWindow(QQuickWindow* window)
{
    if (!window)
        return false;
    m_state->window = window;
    m_state->root = window->contentItem();
    return showAndWait(*m_state);
}

bool QmlOffscreen::loadSource(const QByteArray& qml, const QVariantMap& props, QSize size, const QUrl& baseUrl)
{
    QQmlComponent component(&m_state->engine);
    component.setData(qml, baseUrl);
    return finishLoad(*m_state, component, props, size);
}

bool QmlOffscreen::loadFile(const QString& path, const QVariantMap& props, QSize size)
{
    QQmlComponent component(&m_state->engine, QUrl::fromLocalFile(path));
    return finishLoad(*m_state, component, props, size);
}

QStringList QmlOffscreen::errors() const { return m_state->errors; }
QQuickItem* QmlOffscreen::root() const { return m_state->root; }
QQuickWindow* QmlOffscreen::window() const { return m_state->window; }

// Depth first, the item itself before its children, so the first match wins when names repeat. It
// follows visual children, not QObject children.
static QQuickItem* findIn(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findIn(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* QmlOffscreen::find(const QString& objectName) const { return findIn(m_state->root, objectName); }

void QmlOffscreen::click(const QPointF& at)
{
    // The buttons argument is the state after the event: left held on press, none on release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, window()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(window(), &event);
    }
}

QImage QmlOffscreen::grab()
{
    if (!m_state->window)
        return {};
    QCoreApplication::processEvents();
    QImage image = m_state->window->grabWindow();
    // Some scene graphs return the device pixels without saying at which ratio they were drawn.
    const qreal ratio = m_state->window->effectiveDevicePixelRatio();
    // For a window 400 wide at ratio 2, an 800 pixel image marked 1 is marked 2; a 400 pixel image
    // stays as it is. The pixels do not change.
    if (!image.isNull() && image.devicePixelRatio() != ratio && image.width() == qRound(m_state->window->width() * ratio))
        image.setDevicePixelRatio(ratio);
    return image;
}

// Returns the path written, or an empty string when the directory, the grab or the save fails.
QString QmlOffscreen::saveScreenshot(const QString& name)
{
    QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = velmora::test::binaryDirectory() + QStringLiteral("/screenshots");
    if (!QDir().mkpath(dir))
        return {};
    const QImage image = grab();
    if (image.isNull())
        return {};
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return image.save(path) ? path : QString();
}

} // namespace velmora::testing
