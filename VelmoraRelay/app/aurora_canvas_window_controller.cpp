/*
 * Makes its window through the factory on the first showWindow, keeps it for later calls, and each
 * time activates the application before the window is restored and presented.
 */
#include "VelmoraRelay/app/aurora_canvas_window_controller.h"

#include "VelmoraRelay/platform/defaults_store.h"

#include <QQuickWindow>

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

AuroraCanvasWindowController::~AuroraCanvasWindowController() = default;

void AuroraCanvasWindowController::showWindow()
{
    // A factory that returns null leaves nothing owned, so the next call asks it again; the
    // application is activated all the same.
    if (!ownedWindow_ && windowFactory_)
        ownedWindow_.reset(windowFactory_());
    if (activateApplication_)
        activateApplication_();
    if (!ownedWindow_)
        return;
    // Clears only the minimized bit: a window that is both maximized and minimized comes back
    // maximized.
    if (ownedWindow_->windowStates() & Qt::WindowMinimized)
        ownedWindow_->setWindowStates(ownedWindow_->windowStates() & ~Qt::WindowMinimized);
    if (presentWindow_)
        presentWindow_(ownedWindow_.get());
}

QQuickWindow* AuroraCanvasWindowController::window() const
{
    return ownedWindow_.get();
}

DefaultsStore& AuroraCanvasWindowController::defaults() const
{
    // Needs a non-null store to have been given to the constructor.
    return *defaults_;
}

} // namespace velmora
