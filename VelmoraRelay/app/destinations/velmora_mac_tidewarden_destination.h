#pragma once

// The Tidewarden tab's clean-up face: the only builder of the clean-up page's and its sidebar's view
// models. It hands them the coordinator's published inventory, scan progress and removed worktrees
// with the window's selected group, tool name and bucket layout, and routes their buttons: the
// sidebar's to the window (selection, overview, hiding the sidebar) and to the coordinator's
// worktree machinery (folder chooser, scan), and "Clear history" to the machinery's removed list.
// Nothing here removes a worktree: the page copies evidence and prompts for the user or an agent to
// act on, and the next scan's removal ledger notices what was removed elsewhere. The window's view owns one
// (VelmoraMacMainWindowView::tidewardenDestination) for the tab's page and its sidebar column.

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class RelayViewModel;
class RelayWorktreeOrchestrator;

class VelmoraMacTidewardenDestination : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window's view makes its one clean-up face")
    Q_PROPERTY(VelmoraMacMainWindowView* view READ view WRITE setView NOTIFY modelsChanged)
    Q_PROPERTY(VelmoraTidewardenPageModel* page READ page NOTIFY modelsChanged)
    Q_PROPERTY(VelmoraTidewardenRepositorySidebarModel* sidebar READ sidebar NOTIFY modelsChanged)

public:
    explicit VelmoraMacTidewardenDestination(QObject* parent = nullptr);
    ~VelmoraMacTidewardenDestination() override;

    VelmoraMacMainWindowView* view() const { return m_view; }
    // Set once; the models are made for that view's coordinator.
    void setView(VelmoraMacMainWindowView* view);
    VelmoraTidewardenPageModel* page() const { return m_page.get(); }
    VelmoraTidewardenRepositorySidebarModel* sidebar() const { return m_sidebar.get(); }

signals:
    void modelsChanged();

private:
    void publish();

    QPointer<VelmoraMacMainWindowView> m_view;
    QPointer<RelayViewModel> m_model;
    // The view's; outlives the window.
    QPointer<RelayWorktreeOrchestrator> m_worktrees;
    std::unique_ptr<VelmoraTidewardenPageModel> m_page;
    std::unique_ptr<VelmoraTidewardenRepositorySidebarModel> m_sidebar;
    bool m_pageWasVisible = false;
};

} // namespace velmora
