import QtQuick
import Velmora.ResetViews

// One reset surface filled with built-in sample data, inset 16 on a dark rounded frame 360 high.
// Any other surface leaves the frame empty.
Item {
    id: root

    property int surfaceID

    objectName: preview.identifier
    implicitHeight: 360

    VelmoraResetCatalogPreviewModel {
        id: preview
        surfaceID: root.surfaceID
    }

    Rectangle {
        anchors.centerIn: parent
        width: parent.width
        height: 360
        radius: 22
        color: preview.background
        clip: true

        Loader {
            objectName: "resetCatalogPreviewContent"
            anchors.fill: parent
            anchors.margins: 16
            source: preview.viewURL
            onLoaded: {
                item.surfaceID = root.surfaceID
                item.family = 2
                item.sample = true
            }
        }
    }
}
