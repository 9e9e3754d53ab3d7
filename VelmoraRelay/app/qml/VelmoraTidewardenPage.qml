import QtQuick
import Velmora.App
import Velmora.Cleanup

// The Tidewarden tab's detail column: the worktree clean-up page, built by the clean-up
// destination.
Item {
    id: root
    objectName: "VelmoraTidewardenTab"

    required property VelmoraMacMainWindowView view

    VelmoraMacTidewardenDestination { id: destination; view: root.view }

    TidewardenPage {
        anchors.fill: parent
        page: destination.page
    }
}
