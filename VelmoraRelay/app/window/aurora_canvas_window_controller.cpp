#include "VelmoraRelay/app/window/aurora_canvas_window_controller.h"

#include "VelmoraRelay/atmosphere/aurora_payday_timeline_state.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/window/velmora_main_window_style.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/process_heap.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSGRendererInterface>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace velmora {

AuroraCanvasWindowController::AuroraCanvasWindowController(WindowFactory windowFactory,
                                                           std::function<void()> activateApplication,
                                                           PresentWindow presentWindow,
                                                           std::shared_ptr<DefaultsStore> defaults,
                                                           QObject* parent)
    : QObject(parent),
      windowFactory_(std::move(windowFactory)),
      activateApplication_(std::move(activateApplication)),
      presentWindow_(std::move(presentWindow)),
      defaults_(std::move(defaults))
{
}

AuroraCanvasWindowController::~AuroraCanvasWindowController()
{
    // Destroying the window hides it, with most of it gone already: that hide frees nothing.
    if (ownedWindow_)
        disconnect(ownedWindow_.get(), nullptr, this, nullptr);
}

void AuroraCanvasWindowController::showWindow()
{
    if (!ownedWindow_ && windowFactory_) {
        ownedWindow_.reset(windowFactory_());
        if (ownedWindow_) {
            // Hiding the window lets the render loop drop its scene graph and its graphics
            // context with the textures in it; both are made again when it shows.
            ownedWindow_->setPersistentSceneGraph(false);
            ownedWindow_->setPersistentGraphics(false);
            connect(ownedWindow_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
                if (visible)
                    restoreSoftwarePictures();
                else
                    releaseHiddenWindowMemory();
            });
        }
    }
    if (activateApplication_)
        activateApplication_();
    if (!ownedWindow_)
        return;
    restoreSoftwarePictures();
    if (ownedWindow_->windowStates() & Qt::WindowMinimized)
        ownedWindow_->setWindowStates(ownedWindow_->windowStates() & ~Qt::WindowMinimized);
    if (presentWindow_)
        presentWindow_(ownedWindow_.get());
}

void AuroraCanvasWindowController::releaseHiddenWindowMemory()
{
    QQuickWindow* window = ownedWindow_.get();
    if (!window || window->isVisible())
        return;
    // The scene graph's nodes and textures are made again when the window shows; the items and
    // their state stay.
    window->releaseResources();
    // The window is made in C++; its content comes from the engine.
    for (QQuickItem* item : window->contentItem()->childItems()) {
        if (QQmlEngine* engine = qmlEngine(item)) {
            engine->collectGarbage();
            engine->trimComponentCache();
            break;
        }
    }
    // Once the release has run, the heap's free pages go back to the system.
    QTimer::singleShot(0, this, [this, window = QPointer<QQuickWindow>(window)] {
        if (window && !window->isVisible())
            dropSoftwarePictures(window);
        returnFreeHeapToSystem();
    });
}

namespace {

// Items that hold a picture of their own on the software scene graph and that set their content
// flag once, when they are made: painted items and rectangles (a rounded or gradient one is a
// picture there).
bool holdsSoftwarePicture(const QQuickItem* item)
{
    return item->flags().testFlag(QQuickItem::ItemHasContents)
        && (qobject_cast<const QQuickPaintedItem*>(item) || item->inherits("QQuickRectangle"));
}

void collectSoftwarePictures(QQuickItem* item, QList<QPointer<QQuickItem>>& found)
{
    if (holdsSoftwarePicture(item))
        found << item;
    for (QQuickItem* child : item->childItems())
        collectSoftwarePictures(child, found);
}

} // namespace

void AuroraCanvasWindowController::dropSoftwarePictures(QQuickWindow* window)
{
    if (!window->rendererInterface() || window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return;
    // The threaded software loop, which only a user's QSG_RENDER_LOOP chooses, renders no frame of
    // a window it no longer shows (it has let go of the window's backing store): it keeps the nodes.
    if (qEnvironmentVariable("QSG_RENDER_LOOP") == u"threaded")
        return;
    QList<QPointer<QQuickItem>> found;
    collectSoftwarePictures(window->contentItem(), found);
    if (found.isEmpty())
        return;
    for (const QPointer<QQuickItem>& item : std::as_const(found)) {
        // Marked for a new look first: an item without content cannot be.
        item->update();
        item->setFlag(QQuickItem::ItemHasContents, false);
    }
    withoutContent_ << found;
    // The frame is thrown away: it only makes the scene graph take the items' nodes out.
    window->grabWindow();
}

void AuroraCanvasWindowController::restoreSoftwarePictures()
{
    const QList<QPointer<QQuickItem>> items = std::exchange(withoutContent_, {});
    for (const QPointer<QQuickItem>& item : items) {
        if (!item)
            continue;
        item->setFlag(QQuickItem::ItemHasContents, true);
        item->update();
    }
}

QQuickWindow* AuroraCanvasWindowController::window() const
{
    return ownedWindow_.get();
}

namespace {

// Components are made from the module's types by name ("import Velmora.App"), which also registers
// the module's C++ types for the files inside it.

// Makes an item of the component inside `parent`; logs the component's errors when it cannot.
QQuickItem* makeItem(QQmlComponent& component, QQuickItem* parent, const QVariantMap& properties)
{
    QObject* object = nullptr;
    if (component.isReady()) {
        object = component.beginCreate(component.creationContext() ? component.creationContext()
                                                                   : component.engine()->rootContext());
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        QStringList errors;
        for (const QQmlError& error : component.errors())
            errors << error.toString();
        log(logCategory("velmora.app"), LogLevel::Error,
            {{"event", "windowContentFailed"}, {"errors", errors.join(u"; ")}});
        return nullptr;
    }
    component.setInitialProperties(item, properties);
    item->setParentItem(parent);
    item->setParent(parent);
    component.completeCreate();
    return item;
}

} // namespace

VelmoraCanvasWindow* AuroraCanvasWindowController::makeCanvasWindow(QQmlEngine& engine, QQmlComponent& rootView,
                                                                    const QVariantMap& rootViewProperties)
{
    auto window = std::make_unique<VelmoraCanvasWindow>();
    window->setObjectName(QStringLiteral("VelmoraCanvasWindow"));
    // One aurora clock for the whole window, before any background is made: every aurora in it
    // moves in step.
    AuroraPaydayTimelineState::installShared(window.get());
    // The desktop draws no title bar: the content reaches the top edge and the window draws its
    // own buttons over it.
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->setTitle(QString());
    window->setColor(Qt::black);
    window->setMinimumSize(QSize(480, 320));
    window->resize(960, 640);
    // Dark whatever the desktop's colours: the controls inside take the window's dark palette.
    VelmoraMainWindowStyle::applyControlPalette(window.get());
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->setPosition(available.center() - QPoint(window->width() / 2, window->height() / 2));
    }

    // Under everything: the background that moves the window when a press reaches it.
    QQmlComponent backgroundComponent(&engine);
    backgroundComponent.setData("import Velmora.App\nVelmoraCanvasWindowBackground {}\n",
                                QUrl(QStringLiteral("qrc:/velmora/app/canvas_window_background.qml")));
    if (!makeItem(backgroundComponent, window->contentItem(), {{QStringLiteral("canvasWindow"), QVariant::fromValue(window.get())}}))
        return nullptr;

    QQmlComponent hostComponent(&engine);
    hostComponent.setData("import Velmora.App\nVelmoraMacAtmosphereHost {}\n",
                          QUrl(QStringLiteral("qrc:/velmora/app/canvas_window_host.qml")));
    QQuickItem* host = makeItem(hostComponent, window->contentItem(), {});
    if (!host)
        return nullptr;
    auto* contentHolder = host->property("contentItem").value<QQuickItem*>();
    if (!makeItem(rootView, contentHolder ? contentHolder : host, rootViewProperties))
        return nullptr;
    // The window's own buttons, over everything.
    QQmlComponent buttonsComponent(&engine);
    buttonsComponent.setData("import Velmora.App\nVelmoraCanvasWindowButtons {}\n",
                             QUrl(QStringLiteral("qrc:/velmora/app/canvas_window_buttons.qml")));
    QQuickItem* buttons = makeItem(buttonsComponent, window->contentItem(), {{QStringLiteral("canvasWindow"), QVariant::fromValue(window.get())}});
    if (!buttons)
        return nullptr;
    buttons->setZ(1000);
    return window.release();
}

DefaultsStore& AuroraCanvasWindowController::defaults() const
{
    return *defaults_;
}

} // namespace velmora

#include "moc_aurora_canvas_window_controller.cpp"
