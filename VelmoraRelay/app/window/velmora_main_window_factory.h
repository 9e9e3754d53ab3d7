#pragma once

#include <memory>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace velmora {

class DefaultsStore;
class RelayViewModel;
class RelayWorktreeOrchestrator;
class VelmoraAccountSession;
class VelmoraMainWindowPages;

// Builds the application's main window: the canvas window (960 by 640, at least 480 by 320,
// black, dark) whose content is the atmosphere host around the main window view
// (VelmoraMacMainWindowView over the coordinator, the account session and `defaults`, the user's
// standard defaults, as the store of its settings), with the coordinator's worktree machinery
// (`worktrees`, switched on as the view is made). The view belongs to the window. This is the
// window factory the canvas window controller calls on its first showWindow(); it also installs
// the symbol images on the engine, which must outlive the window. Null when the window's QML cannot
// be made (the errors are logged).
QQuickWindow* makeVelmoraMainWindow(QQmlEngine& engine, RelayViewModel& model, VelmoraAccountSession& accountSession,
                                    std::shared_ptr<DefaultsStore> defaults, RelayWorktreeOrchestrator* worktrees);

// The same with every part given: the notch shelf controller (may be null), the application-group
// suite (null: the shared one), the pages (null: the module's own) and the worktree machinery
// (null: none). For tests and for a shell that has a notch shelf.
QQuickWindow* makeVelmoraMainWindow(QQmlEngine& engine, RelayViewModel* model, VelmoraAccountSession* accountSession,
                                    QObject* notchShelfController, std::shared_ptr<DefaultsStore> defaults,
                                    std::shared_ptr<DefaultsStore> suite, const VelmoraMainWindowPages* pages,
                                    RelayWorktreeOrchestrator* worktrees = nullptr);

} // namespace velmora
