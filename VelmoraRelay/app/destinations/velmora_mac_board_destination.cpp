/*
 * Builds one page model per destination and keeps it fed from the objects the window view hands
 * out. setView does all the wiring on its first non-null call, then publishes once, so the page
 * already holds data when pageChanged announces it. From then on a state change of the coordinator
 * or of the worktree machinery reruns publish, which pushes the whole board and folder list again
 * rather than a difference. The presentation travels both ways between page and view and does not
 * pass through publish.
 */
#include "VelmoraRelay/app/destinations/velmora_mac_board_destination.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

namespace velmora {

VelmoraMacBoardDestination::VelmoraMacBoardDestination(QObject* parent) : QObject(parent) {}

VelmoraMacBoardDestination::~VelmoraMacBoardDestination() = default;

void VelmoraMacBoardDestination::setView(VelmoraMacMainWindowView* view)
{
    // The guard tests a QPointer, so it turns other views away for as long as the first one lives.
    if (m_view || !view)
        return;
    m_view = view;
    m_model = view->model();
    VelmoraBoardPageModel::Actions actions;
    // The callbacks capture guarded copies, not this object: once a target is destroyed its
    // pointer reads null and the button does nothing.
    const QPointer<RelayViewModel> model = m_model;
    actions.acknowledgeCompletion = [model](const VelmoraBoardTask& task) {
        if (model)
            model->acknowledgeCompletion(task.task);
    };
    actions.setDone = [model](const VelmoraBoardTask& task, bool done) {
        if (model)
            model->setTaskDone(task, done);
    };
    // The folder buttons reach the coordinator's worktree machinery, which scans on its own queue
    // and shows the scan's progress and outcome through the inventory it publishes.
    m_worktrees = view->worktrees();
    // Without worktree machinery the three folder callbacks stay unset; the card and overview
    // callbacks do not depend on it.
    if (m_worktrees) {
        const QPointer<RelayWorktreeOrchestrator> worktrees = m_worktrees;
        actions.refreshWorktreeInventory = [worktrees] {
            if (worktrees)
                worktrees->refreshWorktrees();
        };
        actions.addWorktreeDirectories = [worktrees] {
            if (worktrees)
                worktrees->chooseWorktreeScanDirectories();
        };
        actions.removeWorktreeDirectory = [worktrees](const QString& id) {
            if (worktrees)
                worktrees->removeWorktreeDirectory(id);
        };
    }
    const QPointer<VelmoraMacMainWindowView> window = m_view;
    actions.showOverview = [window] {
        if (window)
            window->setSelectedTabRawValue(rawValue(VelmoraMacWindowTab::overview));
    };
    m_page = std::make_unique<VelmoraBoardPageModel>(view->defaults(), SystemClock::shared(), SystemScheduler::shared(),
                                                     std::move(actions));
    // Copied in before the two connections below exist, so this first value is not written back to
    // the view.
    m_page->setPresentationRawValue(view->boardPresentationRawValue());
    // This connection and the next feed each other, so the exchange settles only if a setter stays
    // silent for a value it already holds.
    connect(m_page.get(), &VelmoraBoardPageModel::presentationChanged, this,
            [this] { if (m_view) m_view->setBoardPresentationRawValue(m_page->presentationRawValue()); });
    connect(view, &VelmoraMacMainWindowView::viewStateChanged, this,
            [this] { if (m_view) m_page->setPresentationRawValue(m_view->boardPresentationRawValue()); });
    if (m_model)
        connect(m_model, &RelayViewModel::stateChanged, this, &VelmoraMacBoardDestination::publish);
    if (m_worktrees)
        connect(m_worktrees, &RelayWorktreeOrchestrator::stateChanged, this, &VelmoraMacBoardDestination::publish);
    publish();
    emit pageChanged();
}

void VelmoraMacBoardDestination::publish()
{
    // When the coordinator is absent or gone, the page keeps whatever it was last given.
    if (!m_model || !m_page)
        return;
    m_page->setSnapshot(m_model->boardSnapshot(), m_model->bridgeMessage());
    QList<VelmoraWorktreeDirectory> directories;
    for (const RelayWorktreeScanRoots::Directory& directory : m_model->worktreeDirectories())
        directories << VelmoraWorktreeDirectory{directory.id, directory.path, directory.hasAccess};
    const QString message = m_model->tidewardenWorkspaceMessage();
    // Without the machinery the provider folders are an empty list, and an empty message becomes
    // no message, so the page need not tell the two apart.
    m_page->setWorktreeDirectories(directories,
                                   m_worktrees ? m_worktrees->providerWorktreeDirectories()
                                               : QList<VelmoraProviderWorktreeDirectory>(),
                                   message.isEmpty() ? std::nullopt : std::optional<QString>(message));
}

} // namespace velmora

#include "moc_velmora_mac_board_destination.cpp"
