import QtQuick
import Velmora.Overview

// A page's background drawn small: `content` is laid out at `canvasSize` and scaled to this
// item's width from the top left, clipped, so its height follows the canvas's proportions.
// Nothing is drawn (and no height taken) until the canvas has a size.
Item {
    id: root
    objectName: "VelmoraScaledBackgroundPreview"

    property alias canvasSize: preview.canvasSize
    property Component content: null

    implicitHeight: preview.previewHeight
    clip: true

    VelmoraScaledBackgroundPreviewModel {
        id: preview
        availableWidth: root.width
    }

    Loader {
        objectName: "VelmoraScaledBackgroundPreview.Content"
        width: preview.contentWidth
        height: preview.contentHeight
        transformOrigin: Item.TopLeft
        scale: preview.scale
        active: preview.showsContent
        sourceComponent: root.content
    }
}
