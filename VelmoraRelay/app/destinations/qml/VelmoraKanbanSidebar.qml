import QtQuick
import Velmora.App
import Velmora.Board

// The sidebar column on the Kanban page: the board options, a divider, then the account footer.
Item {
    id: root
    objectName: "VelmoraKanbanSidebar"

    required property VelmoraMacMainWindowView view

    VelmoraMacBoardDestination { id: destination; view: root.view }
    VelmoraAgentViewModels { id: models; view: root.view }
    VelmoraUpwardAccountMenuModel { id: accountMenu; view: root.view }

    VelmoraBoardOptionsSidebar {
        anchors.top: parent.top
        anchors.bottom: divider.top
        width: parent.width
        page: destination.page
    }

    Rectangle {
        id: divider
        objectName: "VelmoraKanbanSidebarDivider"
        anchors.bottom: footer.top
        width: parent.width
        height: 1
        color: VelmoraMainWindowStyle.faintDivider
    }

    VelmoraUpwardAccountMenuControl {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
        visible: models.mainSidebar.showsAccountFooter
        model: models.mainSidebar
        menuModel: accountMenu
    }
}
