/*
 * Joins the board page's model to the main window's view and the coordinator. setView() builds the
 * page once a view arrives, passes task actions on to the coordinator and keeps the presentation
 * value in step both ways between page and view. From then on each state change of the coordinator
 * runs publish(), which hands the page a new snapshot.
 */
#include "VelmoraRelay/app/velmora_mac_board_destination.h"

#include "VelmoraRelay/app/velmora_mac_main_window_view.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

namespace velmora {

VelmoraMacBoardDestination::VelmoraMacBoardDestination(QObject* parent) : QObject(parent) {}

VelmoraMacBoardDestination::~VelmoraMacBoardDestination() = default;

void VelmoraMacBoardDestination::setView(VelmoraMacMainWindowView* view)
{
    if (m_view || !view)
        return;
    m_view = view;
    m_model = view->model();
    VelmoraBoardPageModel::Actions actions;
    // The actions hold a guarded pointer, so one that runs after the coordinator is destroyed does
    // nothing.
    const QPointer<RelayViewModel> model = m_model;
    actions.acknowledgeCompletion = [model](const VelmoraBoardTask& task) {
        if (model)
            model->acknowledgeCompletion(task.task);
    };
    actions.setDone = [model](const VelmoraBoardTask& task, bool done) {
        if (model)
            model->setTaskDone(task, done);
    };
    m_page = std::make_unique<VelmoraBoardPageModel>(view->defaults(), SystemClock::shared(), SystemScheduler::shared(),
                                                     std::move(actions));
    // Set before the signals are connected, so taking the view's value at the start is not written
    // back to it.
    m_page->setPresentationRawValue(view->boardPresentationRawValue());
    connect(m_page.get(), &VelmoraBoardPageModel::presentationChanged, this,
            [this] { if (m_view) m_view->setBoardPresentationRawValue(m_page->presentationRawValue()); });
    connect(view, &VelmoraMacMainWindowView::viewStateChanged, this,
            [this] { if (m_view) m_page->setPresentationRawValue(m_view->boardPresentationRawValue()); });
    if (m_model)
        connect(m_model, &RelayViewModel::stateChanged, this, &VelmoraMacBoardDestination::publish);
    // Publishing comes first, so whoever reacts to pageChanged finds a page already filled when
    // there is a coordinator.
    publish();
    emit pageChanged();
}

void VelmoraMacBoardDestination::publish()
{
    if (m_model && m_page)
        m_page->setSnapshot(m_model->boardSnapshot(), m_model->bridgeMessage());
}

} // namespace velmora
