import QtQuick
import Velmora.App
import Velmora.Cleanup

// The sidebar column on the Tidewarden tab: the worktree groups and the inventory status.
Item {
    id: root
    objectName: "VelmoraTidewardenSidebar"

    required property VelmoraMacMainWindowView view

    VelmoraMacTidewardenDestination { id: destination; view: root.view }

    TidewardenRepositorySidebar {
        anchors.fill: parent
        sidebar: destination.sidebar
    }
}
