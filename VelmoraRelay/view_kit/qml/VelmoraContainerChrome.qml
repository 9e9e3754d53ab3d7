import QtQuick
import Velmora.ViewKit

// The card and panel look applied to its content: the glass fill behind it, the content clipped
// to `shape` with an antialiased edge, and the hairline along the outline on top, not clipped.
// Children go into the content. `shape` is the caller's outline, drawn in this item's rectangle.
// Content that keeps clear of the outline's edge (inside the rounded corners) needs no clip: it is
// then drawn straight into the window instead of into a layer of its own. Content that keeps clear
// of the hairline too lets the fill draw the hairline below it, so that on the hardware scene
// graphs one node draws the whole chrome and the chromes of many cards draw in one batch.
Item {
    id: chrome

    property velmoraShape shape: VelmoraGeometry.rectangle()
    property bool isPrimary: false
    default property alias content: contentHolder.data
    readonly property alias contentItem: contentHolder
    // The stretch of the chrome on screen, its top below the chrome's top: only that stretch is
    // drawn (the fill, the border and the layer the content is drawn into), so that a chrome many
    // screens tall costs what one screen does. Without a viewport (a negative height) all of it.
    property real visibleTop: 0
    property real visibleHeight: -1
    readonly property rect stretch: VelmoraGeometry.stretchInView(visibleTop, visibleHeight, width, height)

    implicitWidth: contentHolder.childrenRect.width
    implicitHeight: contentHolder.childrenRect.height

    VelmoraContainerFill {
        id: fill
        objectName: "velmoraContainerFill"
        y: chrome.stretch.y
        width: chrome.width
        height: chrome.stretch.height
        shapeBounds: Qt.rect(0, -chrome.stretch.y, chrome.width, chrome.height)
        shape: chrome.shape
        isPrimary: chrome.isPrimary
        borderBelowContent: clip.keepsClear
    }

    Item {
        id: contentArea
        objectName: "velmoraContainerContent"
        y: chrome.stretch.y
        width: chrome.width
        height: chrome.stretch.height
        // Drawn into a layer of its own while the content reaches the outline or beyond this
        // stretch, so that the clip on top clears only the content.
        layer.enabled: clip.isNeeded
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: VelmoraLayerView {}

        Item {
            id: contentHolder
            // Without the layer, moved onto the device pixels the layer would have shown it on.
            x: clip.contentOffset.x
            y: clip.contentOffset.y - chrome.stretch.y
            width: chrome.width
            height: chrome.height
            // A hair below full opacity on the software scene graph (see VelmoraShapeClip).
            opacity: clip.contentOpacity(GraphicsInfo.api)
        }

        // Last in the layer, over all of the content.
        VelmoraShapeClip {
            id: clip
            objectName: "velmoraContainerClip"
            anchors.fill: parent
            shapeBounds: Qt.rect(0, -chrome.stretch.y, chrome.width, chrome.height)
            shape: chrome.shape
            content: contentHolder
            // The inner half of the hairline.
            clearance: border.lineWidth / 2
        }
    }

    VelmoraContainerBorder {
        id: border
        objectName: "velmoraContainerBorder"
        // Drawn by the fill below the content while the content keeps clear of it.
        visible: !fill.drawsBorder
        x: -overhang
        y: chrome.stretch.y - overhang
        width: chrome.width + overhang * 2
        height: chrome.stretch.height + overhang * 2
        shapeBounds: Qt.rect(0, -chrome.stretch.y, chrome.width + overhang * 2, chrome.height + overhang * 2)
        shape: chrome.shape
        isPrimary: chrome.isPrimary
    }
}
