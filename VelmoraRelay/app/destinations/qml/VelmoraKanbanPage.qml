import QtQuick
import Velmora.App
import Velmora.Board

// The Kanban page in the main window's detail column, built by the board destination.
Item {
    id: root
    objectName: "VelmoraKanbanPage"

    required property VelmoraMacMainWindowView view

    VelmoraMacBoardDestination { id: destination; view: root.view }

    // The page's canvas reaches the window's top edge; drawn around the board's lanes, which cover
    // their part of it opaquely.
    VelmoraBoardPlainBackground {
        anchors.fill: parent
        visible: destination.page.drawsPlainBackground
        color: destination.page.backgroundColor
        row: board.laneRow
    }

    // The "Overview shader" background: the overview's backdrop with the atmosphere always on,
    // its signals taken again every minute.
    Loader {
        objectName: "VelmoraBoardOverviewBackgroundSlot"
        anchors.fill: parent
        active: destination.page.drawsOverviewBackground
        sourceComponent: VelmoraWorkingPageBackground {
            objectName: "VelmoraBoardOverviewBackground"
            view: root.view
            atmosphereEnabled: true
        }
    }

    // Below the title band and the floating toggles (14 below the band, about 30 high), on the
    // plain colour drawn above, which it does not draw again.
    VelmoraBoardView {
        id: board
        anchors.fill: parent
        anchors.topMargin: 76
        page: destination.page
        drawsPlainBackground: false
    }
}
