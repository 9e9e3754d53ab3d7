import QtQuick
import Velmora.ViewKit

// The card and panel look applied to its content: the glass fill behind it, the content clipped
// to `shape` with an antialiased edge, and the hairline along the outline on top, not clipped.
// Children go into the content. `shape` is the caller's outline, drawn in this item's rectangle.
Item {
    id: chrome

    property velmoraShape shape: VelmoraGeometry.rectangle()
    property bool isPrimary: false
    default property alias content: contentHolder.data
    readonly property alias contentItem: contentHolder

    implicitWidth: contentHolder.childrenRect.width
    implicitHeight: contentHolder.childrenRect.height

    VelmoraContainerFill {
        objectName: "velmoraContainerFill"
        anchors.fill: parent
        shape: chrome.shape
    }

    Item {
        id: contentArea
        objectName: "velmoraContainerContent"
        anchors.fill: parent
        // Drawn into a layer of its own, so that the clip on top clears only the content.
        layer.enabled: true
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: VelmoraLayerView {}

        Item {
            id: contentHolder
            anchors.fill: parent
            // A hair below full opacity on the software scene graph (see VelmoraShapeClip).
            opacity: clip.contentOpacity(GraphicsInfo.api)
        }

        // Last in the layer, over all of the content.
        VelmoraShapeClip {
            id: clip
            objectName: "velmoraContainerClip"
            anchors.fill: parent
            shape: chrome.shape
        }
    }

    VelmoraContainerBorder {
        objectName: "velmoraContainerBorder"
        anchors.fill: parent
        anchors.margins: -overhang
        shape: chrome.shape
        isPrimary: chrome.isPrimary
    }
}
