/*
 * Builds the main window by wrapping a small inline QML root in a canvas window and handing it a
 * C++ view object as its "view" property. The shorter overload, for callers with a model and
 * session at hand, forwards to the full one. The view is fully set up before any QML is created,
 * and it ends up owned by the window.
 */
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"

#include "VelmoraRelay/app/window/aurora_canvas_window_controller.h"
#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_image_provider.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace velmora {

QQuickWindow* makeVelmoraMainWindow(QQmlEngine& engine, RelayViewModel& model, VelmoraAccountSession& accountSession,
                                    std::shared_ptr<DefaultsStore> defaults, RelayWorktreeOrchestrator* worktrees)
{
    // The three null arguments are the notch shelf controller, the suite store and the pages.
    return makeVelmoraMainWindow(engine, &model, &accountSession, nullptr, std::move(defaults), nullptr, nullptr, worktrees);
}

QQuickWindow* makeVelmoraMainWindow(QQmlEngine& engine, RelayViewModel* model, VelmoraAccountSession* accountSession,
                                    QObject* notchShelfController, std::shared_ptr<DefaultsStore> defaults,
                                    std::shared_ptr<DefaultsStore> suite, const VelmoraMainWindowPages* pages,
                                    RelayWorktreeOrchestrator* worktrees)
{
    velmora_symbol_image::install(engine);
    wallpaper_image_provider::install(engine);
    auto view = std::make_unique<VelmoraMacMainWindowView>(model, accountSession, notchShelfController,
                                                           std::move(defaults), std::move(suite), pages);
    view->setWorktrees(worktrees);
    QQmlComponent rootView(&engine);
    // The QML comes from this string; the URL only gives it a base for relative paths and a name
    // in error messages.
    rootView.setData("import Velmora.App\nVelmoraMacMainWindow {}\n",
                     QUrl(QStringLiteral("qrc:/velmora/app/main_window_view.qml")));
    VelmoraCanvasWindow* window = AuroraCanvasWindowController::makeCanvasWindow(
        engine, rootView, {{QStringLiteral("view"), QVariant::fromValue(view.get())}});
    if (!window)
        return nullptr;
    // Until here the unique_ptr owns the view, so the early return above deletes it. The QVariant
    // holds just a raw pointer; from now on the view is deleted with its parent window.
    view.release()->setParent(window);
    return window;
}

} // namespace velmora
