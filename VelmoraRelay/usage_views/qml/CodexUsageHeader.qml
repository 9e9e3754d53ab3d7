import QtQuick
import QtQuick.Layouts
import Velmora.Widgets

// The heading row of a usage surface: the title in the widget header style, the dim detail text
// and the share of the window still left in its pace colour. Compact: the title above the share.
Item {
    id: header

    property var content
    property var styles
    property string fontFamily

    implicitHeight: arrangements.implicitHeight

    // Only the arrangement in use is visible, and a hidden one takes no room in the column.
    Column {
        id: arrangements
        width: parent.width

        RowLayout {
            id: row
            visible: !header.content.compact
            width: parent.width
            spacing: 8

            // The title keeps its natural width (given by the view model) before the detail shrinks.
            Item {
                id: titleBox
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: header.content.titleWidth
                implicitHeight: title.height

                VelmoraWidgetHeader {
                    id: title
                    objectName: "usageHeaderTitle"
                    width: titleBox.width
                    title: header.content.title
                    size: 11
                    color: header.content.titleColor
                }
            }
            // Takes the room between the title and the share; a long detail is cut at its end.
            Text {
                objectName: "usageHeaderDetail"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                visible: header.content.showsDetail
                text: header.content.detailText
                color: header.styles.detail
                font.family: header.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
                visible: !header.content.showsDetail
            }
            Text {
                objectName: "usageHeaderRemaining"
                Layout.alignment: Qt.AlignTop
                visible: header.content.showsRemaining
                text: header.content.remainingText
                color: header.content.remainingColor
                font.family: header.fontFamily
                font.pixelSize: header.content.remainingPointSize
                font.bold: true
            }
        }

        Column {
            id: compactColumn
            visible: header.content.compact
            width: parent.width
            spacing: 1

            VelmoraWidgetHeader {
                objectName: "usageHeaderCompactTitle"
                width: compactColumn.width
                title: header.content.title
                size: 11
                color: header.content.titleColor
            }
            Text {
                objectName: "usageHeaderCompactRemaining"
                visible: header.content.showsRemaining
                text: header.content.remainingText
                color: header.content.remainingColor
                font.family: header.fontFamily
                font.pixelSize: header.content.remainingPointSize
                font.bold: true
            }
        }
    }
}
