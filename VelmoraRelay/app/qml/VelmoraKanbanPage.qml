import QtQuick
import Velmora.App
import Velmora.Board

// The Kanban page in the main window's detail column, built by the board destination.
Item {
    id: root
    objectName: "VelmoraKanbanPage"

    required property VelmoraMacMainWindowView view

    VelmoraMacBoardDestination { id: destination; view: root.view }

    // The page's canvas reaches the window's top edge.
    Rectangle {
        anchors.fill: parent
        color: destination.page.backgroundColor
    }

    // Below the title band and the floating toggles (14 below the band, about 30 high).
    VelmoraBoardPage {
        anchors.fill: parent
        anchors.topMargin: 76
        page: destination.page
    }
}
