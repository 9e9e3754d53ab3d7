import QtQuick
import Velmora.Widgets

// The small widget beside the small in-app card; the pair's row scrolls sideways as one when the
// tile is narrower than the pair.
Rectangle {
    id: tile

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID

    objectName: tile.page.itemName("SmallSurfacePair", tile.rawID, "")
    implicitHeight: column.implicitHeight + 24
    radius: 18
    color: tile.page.tileFill
    clip: true

    Column {
        id: column
        x: 12
        y: 12
        width: tile.width - 24
        spacing: 10

        Text {
            objectName: "smallPairTitle"
            text: tile.page.smallLabel
            color: tile.page.secondaryColor
            font.family: tile.page.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        Flickable {
            objectName: "smallPairScroller"
            width: column.width
            height: 170
            contentWidth: 328
            contentHeight: 170
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                spacing: 14

                VelmoraHomeWidgetCatalogPreview {
                    width: 170
                    canvasWidth: 170
                    canvasHeight: 170
                    cornerRadius: tile.page.canvasRadius("small")
                    outline: tile.page.canvasOutline
                    fill: tile.page.widgetBackground
            clearColor: tile.page.clearColor
                    scrollsHorizontally: false

                    VelmoraHomeWidgetSurface {
                        anchors.fill: parent
                        relayModel: tile.relayModel
                        surfaceID: tile.surfaceID
                        family: tile.page.sizeFamily("small")
                    }
                }
                Rectangle {
                    objectName: tile.page.itemName("OverviewCatalogPreview", tile.rawID, "")
                    width: 144
                    height: 144
                    radius: 18
                    color: tile.page.tileFill
                    border.width: 1
                    border.color: tile.page.canvasOutline
                    clip: true

                    VelmoraInAppCard {
                        anchors.fill: parent
                        page: tile.page
                        relayModel: tile.relayModel
                        surfaceID: tile.surfaceID
                        span: "small"
                    }
                }
            }
        }
    }
}
