import QtQuick
import Velmora.App
import Velmora.Cleanup

// The Tidewarden tab's sidebar column: the storage sidebar beside the storage page, the worktree
// groups and the inventory status beside the clean-up page.
Item {
    id: root
    objectName: "VelmoraTidewardenSidebar"

    required property VelmoraMacMainWindowView view

    ViduzaStorageSidebarModel {
        id: sidebarModel
        sectionRawValue: root.view.viduzaSectionRawValue
        onSectionSelected: (section) => root.view.viduzaSectionRawValue = section
        onHideSidebarRequested: root.view.setSidebarCollapsed(true)
        onAgentOverviewRequested: root.view.selectedTabRawValue = "overview"
    }

    // The window view's one clean-up face, shared with the other column.
    readonly property VelmoraMacTidewardenDestination destination: root.view.tidewardenDestination

    ViduzaStorageSidebar {
        anchors.fill: parent
        visible: sidebarModel.showsSidebar
        sidebar: sidebarModel
    }

    TidewardenRepositorySidebar {
        anchors.fill: parent
        visible: !sidebarModel.showsSidebar
        sidebar: root.destination.sidebar
    }
}
