#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace velmora {

class DefaultsStore;
class VelmoraCanvasWindow;

// Owns the application's one main window. The window is built on the first showWindow() and kept
// for the whole run: closing it only hides it, and the next showWindow() brings back the same
// window with its view state. While it is hidden its scene graph and the engine's unused
// components are released; on the software scene graph, which keeps a hidden window's scene
// graph, its drawn items give up the pictures they hold until the window shows again.
//
// The shell selects the page the window comes up on by writing "macWindowTab" and
// "macSettingsSection" to defaults() just before it calls showWindow(); the controller itself
// never reads or writes a key.
class AuroraCanvasWindowController : public QObject {
    Q_OBJECT
public:
    using WindowFactory = std::function<QQuickWindow*()>;
    using PresentWindow = std::function<void(QQuickWindow*)>;

    AuroraCanvasWindowController(WindowFactory windowFactory, std::function<void()> activateApplication,
                                 PresentWindow presentWindow, std::shared_ptr<DefaultsStore> defaults,
                                 QObject* parent = nullptr);
    ~AuroraCanvasWindowController() override;

    // Builds the window when there is none yet, brings the application forward, restores a
    // minimized window and presents it.
    void showWindow();

    // A new main window, configured: 960 by 640 at the centre of the screen, at least 480 by 320,
    // black and dark, without the desktop's title bar (the window draws its own buttons and title
    // band), no title, not restored from an earlier run. Its content is the atmosphere host around
    // an item made from `rootView` with `rootViewProperties`, filling the window. Null, with the
    // component's errors logged, when the root view or the window's own QML cannot be made.
    static VelmoraCanvasWindow* makeCanvasWindow(QQmlEngine& engine, QQmlComponent& rootView,
                                                 const QVariantMap& rootViewProperties = {});

    // The window once built (null before the first showWindow()).
    QQuickWindow* window() const;
    DefaultsStore& defaults() const;

private:
    void releaseHiddenWindowMemory();
    // The software scene graph keeps a hidden window's nodes, and with them a picture of every
    // painted item and rounded rectangle (two of each painted one): these items are drawn without
    // content while the window is hidden, and one frame, rendered off the screen, lets the scene
    // graph drop their nodes. Their content comes back before the window shows.
    void dropSoftwarePictures(QQuickWindow* window);
    void restoreSoftwarePictures();

    WindowFactory windowFactory_;
    std::function<void()> activateApplication_;
    PresentWindow presentWindow_;
    std::shared_ptr<DefaultsStore> defaults_;
    std::unique_ptr<QQuickWindow> ownedWindow_;
    // The items drawn without content while the window is hidden.
    QList<QPointer<QQuickItem>> withoutContent_;
};

} // namespace velmora
