import QtQuick

// The top of the Surfaces page: the page header, one chip section per category, and the catalog
// group with the "All Widgets" chip.
Column {
    id: header

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID
    property string displayName

    objectName: "VelmoraSurfacesContentColumn"
    spacing: 22

    VelmoraMacPageHeader {
        width: parent.width
        title: header.page.title
        identifier: "VelmoraSurfacesPageHeader"
        textColor: header.page.textColor
    }

    Repeater {
        model: header.page.sections

        Column {
            id: category
            required property var modelData
            objectName: modelData.objectName
            width: header.width
            spacing: 10

            Text {
                text: category.modelData.heading
                color: header.page.secondaryColor
                font.family: header.page.fontFamily
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.5
                Accessible.role: Accessible.Heading
            }
            Grid {
                columns: header.page.chipColumns(category.width)
                columnSpacing: 10
                rowSpacing: 10

                Repeater {
                    model: category.modelData.chips

                    VelmoraSurfaceChip {
                        required property int surfaceID
                        required property string displayName
                        required property string chipObjectName
                        required selected
                        required iconSource
                        required chipEnabled
                        required chipOpacity
                        required property color backgroundColor
                        required property color outlineColor
                        objectName: chipObjectName
                        width: header.page.chipWidth(category.width)
                        label: displayName
                        fill: backgroundColor
                        outline: outlineColor
                        textColor: header.page.textColor
                        fontFamily: header.page.fontFamily
                        onActivated: header.page.browse(surfaceID)
                    }
                }
            }
        }
    }

    Column {
        objectName: "surfaces-catalog-group"
        spacing: 10

        Text {
            text: header.page.catalogHeading
            color: header.page.secondaryColor
            font.family: header.page.fontFamily
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1.5
            Accessible.role: Accessible.Heading
        }
        VelmoraSurfaceChip {
            objectName: "VelmoraAllWidgets"
            width: 170
            label: header.page.allWidgetsLabel
            iconSource: header.page.allWidgetsIcon
            selected: header.page.allWidgetsSelected
            fill: header.page.allWidgetsBackground
            outline: header.page.allWidgetsOutline
            textColor: header.page.textColor
            fontFamily: header.page.fontFamily
            wrapMode: Text.NoWrap
            onActivated: header.page.showAllWidgets()
        }
    }
}
