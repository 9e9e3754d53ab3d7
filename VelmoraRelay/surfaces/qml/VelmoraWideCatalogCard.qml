import QtQuick

// The in-app Wide form of a surface: its overview card at the wide span, on a 456 × 300 canvas
// (three by two cells of 144 with 12 between them).
Rectangle {
    id: tile

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID

    objectName: tile.page.itemName("OverviewCatalog", tile.rawID, "wide")
    implicitHeight: column.implicitHeight + 24
    radius: 18
    color: tile.page.tileFill

    Column {
        id: column
        x: 12
        y: 12
        width: tile.width - 24
        spacing: 10

        Text {
            objectName: "wideTileTitle"
            text: tile.page.wideLabel
            color: tile.page.secondaryColor
            font.family: tile.page.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        VelmoraHomeWidgetCatalogPreview {
            width: column.width
            canvasWidth: 456
            canvasHeight: 300
            cornerRadius: tile.page.canvasRadius("extraLarge")
            outline: tile.page.canvasOutline
            fill: tile.page.widgetBackground
            clearColor: tile.page.clearColor

            VelmoraInAppCard {
                anchors.fill: parent
                page: tile.page
                relayModel: tile.relayModel
                surfaceID: tile.surfaceID
                span: "wide"
            }
        }
    }
}
