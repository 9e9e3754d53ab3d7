#pragma once

// The only builder of the Kanban page's view model: it hands the page the coordinator's published
// board and status message, routes the card buttons to the coordinator's acknowledge-completion
// and set-done operations and the folder buttons to the coordinator's worktree machinery, and
// keeps the page's presentation in step with the main window's. The page and its options sidebar
// each make one; both read the same stored settings and presentation.

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/board_views/velmora_board_page_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class RelayViewModel;
class RelayWorktreeOrchestrator;

class VelmoraMacBoardDestination : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VelmoraMacMainWindowView* view READ view WRITE setView NOTIFY pageChanged)
    Q_PROPERTY(VelmoraBoardPageModel* page READ page NOTIFY pageChanged)

public:
    explicit VelmoraMacBoardDestination(QObject* parent = nullptr);
    ~VelmoraMacBoardDestination() override;

    VelmoraMacMainWindowView* view() const { return m_view; }
    // Set once; the page is made for that view's coordinator and defaults.
    void setView(VelmoraMacMainWindowView* view);
    VelmoraBoardPageModel* page() const { return m_page.get(); }

signals:
    void pageChanged();

private:
    void publish();

    QPointer<VelmoraMacMainWindowView> m_view;
    QPointer<RelayViewModel> m_model;
    // The view's; outlives the window.
    RelayWorktreeOrchestrator* m_worktrees = nullptr;
    std::unique_ptr<VelmoraBoardPageModel> m_page;
};

} // namespace velmora
