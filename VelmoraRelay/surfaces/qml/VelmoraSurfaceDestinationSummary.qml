import QtQuick
import QtQuick.Layouts

// Every destination the surface declares, supported (green check) or not (with its reason on
// the same line). One accessibility element for the whole list.
Column {
    id: summary

    required property QtObject page

    objectName: "VelmoraSurfaceDestinationSummary"
    spacing: 5
    Accessible.role: Accessible.List
    Accessible.name: summary.page.destinationsLabel

    Text {
        objectName: "destinationsHeading"
        text: summary.page.destinationsHeading
        color: summary.page.secondaryColor
        font.family: summary.page.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1.1
        Accessible.ignored: true
    }
    Repeater {
        model: summary.page.destinationRows

        RowLayout {
            required property var modelData
            objectName: modelData.objectName
            width: summary.width
            spacing: 6
            Accessible.ignored: true

            Image {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                source: modelData.iconSource
                sourceSize.width: 13
                sourceSize.height: 13
            }
            Text {
                objectName: "destinationTitle"
                Layout.alignment: Qt.AlignBaseline
                text: modelData.title
                color: summary.page.textColor
                font.family: summary.page.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "destinationReason"
                Layout.alignment: Qt.AlignBaseline
                Layout.fillWidth: true
                visible: modelData.showsReason
                text: modelData.reason
                color: summary.page.secondaryColor
                font.family: summary.page.fontFamily
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            Item {
                Layout.fillWidth: true
                visible: !modelData.showsReason
            }
        }
    }
}
