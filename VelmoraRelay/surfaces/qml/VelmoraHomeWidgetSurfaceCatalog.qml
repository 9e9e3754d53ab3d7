import QtQuick

// One surface's section of the widget gallery: its name above its tiles, on a rounded panel.
Rectangle {
    id: section

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID
    property string displayName

    objectName: section.page.itemName("HomeWidgetCatalog", section.rawID, "")
    implicitHeight: column.implicitHeight + 32
    radius: 22
    color: section.page.sectionColor
    border.width: 1
    border.color: section.page.sectionOutline

    Column {
        id: column
        x: 16
        y: 16
        width: section.width - 32
        spacing: 12

        Text {
            objectName: "gallerySectionTitle"
            width: parent.width
            text: section.displayName
            color: section.page.textColor
            font.family: section.page.fontFamily
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.Wrap
        }
        Item {
            objectName: section.page.itemName("HomeWidgetSizeGallery", section.rawID, "")
            width: parent.width
            implicitHeight: tiles.implicitHeight
            height: implicitHeight

            VelmoraSelectedSurfaceGallery {
                id: tiles
                width: parent.width
                height: implicitHeight
                page: section.page
                relayModel: section.relayModel
                surfaceID: section.surfaceID
                rawID: section.rawID
            }
        }
        VelmoraCreditExpiryDisclosure {
            width: parent.width
            page: section.page
            relayModel: section.relayModel
            surfaceID: section.surfaceID
        }
    }
}
