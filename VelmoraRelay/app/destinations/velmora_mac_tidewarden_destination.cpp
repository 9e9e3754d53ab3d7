/*
 * Connects the clean-up page and its repository sidebar to the window view, the coordinator and
 * the worktree machinery. Sidebar signals change the window or start work in the machinery; they
 * do not touch the models directly. The results come back through publish, which reads the
 * window's choices and the published state afresh and hands both models complete inputs. The page
 * is filled first because the sidebar's repositories are taken from it. A separate connection
 * tells the machinery when the page appears or disappears.
 */
#include "VelmoraRelay/app/destinations/velmora_mac_tidewarden_destination.h"

#include "VelmoraRelay/board_views/velmora_board_inventory_status.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

namespace velmora {

VelmoraMacTidewardenDestination::VelmoraMacTidewardenDestination(QObject* parent) : QObject(parent) {}

VelmoraMacTidewardenDestination::~VelmoraMacTidewardenDestination() = default;

void VelmoraMacTidewardenDestination::setView(VelmoraMacMainWindowView* view)
{
    // Only the first non-null view is wired; while it lives, later calls return before anything is
    // rebuilt or connected twice.
    if (m_view || !view)
        return;
    m_view = view;
    m_model = view->model();
    m_worktrees = view->worktrees();

    VelmoraTidewardenPageModel::Environment environment;
    environment.categories = &VelmoraWorktreeCategoryStore::shared();
    environment.annotations = &ViduzaInventoryAnnotationStore::shared();
    // Both models are made before any connection below and before publish, which checks only for
    // the page and relies on the sidebar existing with it.
    m_page = std::make_unique<VelmoraTidewardenPageModel>(std::move(environment));
    m_sidebar = std::make_unique<VelmoraTidewardenRepositorySidebarModel>();

    const QPointer<VelmoraMacMainWindowView> window = m_view;
    // An empty id means no repository is selected and is stored as nullopt. The choice goes to the
    // window alone; publish later reads it back for both models, so page and sidebar cannot hold
    // different selections.
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::selectionRequested, this, [window](const QString& id) {
        if (window)
            window->setTidewardenSelectedRepositoryID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::overviewRequested, this, [window] {
        if (window)
            window->setSelectedTabRawValue(rawValue(VelmoraMacWindowTab::overview));
    });
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::hideSidebarRequested, this, [window] {
        if (window)
            window->setSidebarCollapsed(true);
    });
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::storageOverviewRequested, this, [window] {
        if (window)
            window->setViduzaSection(ViduzaStorageSection{});
    });
    // One guarded copy serves the four machinery callbacks below. It reads null when there is no
    // machinery or once it is destroyed, and the requests are then dropped.
    const QPointer<RelayWorktreeOrchestrator> worktrees = m_worktrees;
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::addRepositoryRequested, this, [worktrees] {
        if (worktrees)
            worktrees->chooseWorktreeScanDirectories();
    });
    // Opens the same chooser as adding a repository, but passes along the path the sidebar named.
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::authorizeDirectoryRequested, this,
            [worktrees](const QString& path) {
                if (worktrees)
                    worktrees->chooseWorktreeScanDirectories(std::nullopt, path);
            });
    connect(m_sidebar.get(), &VelmoraTidewardenRepositorySidebarModel::scanRequested, this, [worktrees] {
        if (worktrees)
            worktrees->refreshWorktrees();
    });
    connect(m_page.get(), &VelmoraTidewardenPageModel::clearRemovedWorktreesRequested, this, [worktrees] {
        if (worktrees)
            worktrees->clearRemovedWorktrees();
    });

    // While the page is on screen it writes the clean-up state itself; the machinery's background
    // writer stays silent.
    connect(m_page.get(), &VelmoraTidewardenPageModel::changed, this, [this] {
        // Tell the machinery only when the page comes on screen or leaves it.
        if (m_page->isPageVisible() == m_pageWasVisible)
            return;
        // Recorded before the machinery is told, so a changed signal raised during that call finds
        // no difference and stops. The flag starts false: a page that has not yet been shown
        // reports nothing, showing it reports true once, and further changes while it stays
        // visible are ignored.
        m_pageWasVisible = m_page->isPageVisible();
        if (m_worktrees)
            m_worktrees->setViduzaPageIsVisible(m_pageWasVisible);
    });
    // Selection, bucket layout and tool name are read from the window inside publish, so the
    // window's general signal and the two specific ones all lead there.
    connect(view, &VelmoraMacMainWindowView::viewStateChanged, this, &VelmoraMacTidewardenDestination::publish);
    connect(view, &VelmoraMacMainWindowView::tidewardenBucketLayoutRawValueChanged, this,
            &VelmoraMacTidewardenDestination::publish);
    connect(view, &VelmoraMacMainWindowView::worktreeToolNameRawValueChanged, this,
            &VelmoraMacTidewardenDestination::publish);
    if (m_model)
        connect(m_model, &RelayViewModel::stateChanged, this, &VelmoraMacTidewardenDestination::publish);
    if (m_worktrees)
        connect(m_worktrees, &RelayWorktreeOrchestrator::stateChanged, this, &VelmoraMacTidewardenDestination::publish);
    // The first fill comes before modelsChanged, so whoever reads the models on that signal finds
    // inputs already set.
    publish();
    emit modelsChanged();
}

void VelmoraMacTidewardenDestination::publish()
{
    if (!m_view || !m_page)
        return;
    // A missing coordinator gives no inventory but does not stop the publish: both models still
    // receive the window's choices.
    const std::optional<VelmoraWorktreeInventory> inventory =
        m_model ? m_model->boardSnapshot().worktreeInventory : std::nullopt;
    // The name the user picked in the Worktrees settings, as the window reads it.
    const VelmoraWorktreeToolName toolName = m_view->worktreeToolName();
    // Read once and given to both models, so page and sidebar show the same scan progress within
    // one publish.
    const std::optional<TidewardenScanProgress> progress = m_worktrees ? m_worktrees->scanProgress() : std::nullopt;

    VelmoraTidewardenPageModel::Inputs page;
    page.inventory = inventory;
    page.removedWorktrees = m_worktrees ? m_worktrees->removedWorktrees() : QList<TidewardenRemovedWorktree>();
    page.scanProgress = progress;
    page.selectedRepositoryID = m_view->tidewardenSelectedRepositoryID();
    page.toolName = toolName;
    page.bucketLayout = m_view->tidewardenBucketLayout();
    m_page->setInputs(std::move(page));

    VelmoraTidewardenRepositorySidebarModel::Inputs sidebar;
    sidebar.inventory = inventory;
    sidebar.scanProgress = progress;
    sidebar.toolName = toolName;
    sidebar.selection = m_view->tidewardenSelectedRepositoryID();
    sidebar.home = velmora_board_folders::homeFolder();
    sidebar.hasStorageOverview = true;
    // Must follow the page's setInputs above: the list comes from the page model, and taking it
    // earlier would give the sidebar the repositories of the previous inputs beside the new
    // inventory.
    sidebar.repositories = m_page->repositories();
    m_sidebar->setInputs(std::move(sidebar));
}

} // namespace velmora

#include "moc_velmora_mac_tidewarden_destination.cpp"
