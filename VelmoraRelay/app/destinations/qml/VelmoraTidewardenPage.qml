import QtQuick
import Velmora.App
import Velmora.Cleanup

// The Tidewarden tab's detail column: the storage page for the storage overview and every storage
// category, the worktree clean-up page for the worktrees section.
Item {
    id: root
    objectName: "VelmoraTidewardenTab"

    required property VelmoraMacMainWindowView view

    ViduzaStorageOverviewModel {
        id: storage
        sectionRawValue: root.view.viduzaSectionRawValue
        publishedState: root.view.model?.publishedState ?? null
        windowIsPresented: root.view.windowIsPresented
        onSectionRequested: (section) => root.view.viduzaSectionRawValue = section
    }

    // The window view's one clean-up face, shared with the other column.
    readonly property VelmoraMacTidewardenDestination destination: root.view.tidewardenDestination

    VelmoraWorkingPageBackground {
        objectName: "VelmoraTidewardenOverviewBackground"
        anchors.fill: parent
        view: root.view
    }

    ViduzaStorageOverviewView {
        anchors.fill: parent
        visible: storage.showsStoragePage
        storage: storage
    }

    // The window writes the clean-up state snapshot while the storage page is on screen.
    Binding {
        target: root.view
        property: "storagePageShown"
        value: storage.shown
    }
    Component.onDestruction: root.view.storagePageShown = false

    TidewardenPage {
        anchors.fill: parent
        visible: !storage.showsStoragePage
        page: root.destination.page
        drawsCanvas: false
    }
}
