import QtQuick

// The widget gallery's heading: its title, subtitle and counts line.
Column {
    id: heading

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID
    property string displayName

    objectName: "VelmoraHomeWidgetCatalog"
    spacing: 5

    Text {
        text: heading.page.galleryHeading
        color: heading.page.accentColor
        font.family: heading.page.fontFamily
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 1.5
        Accessible.role: Accessible.Heading
    }
    Text {
        text: heading.page.gallerySubtitle
        color: heading.page.textColor
        font.family: heading.page.fontFamily
        font.pixelSize: 20
        font.bold: true
    }
    Text {
        objectName: "VelmoraHomeWidgetCatalogCounts"
        text: heading.page.countsLine
        color: heading.page.secondaryColor
        font.family: heading.page.fontFamily
        font.pixelSize: 12
    }
}
