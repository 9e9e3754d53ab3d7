import QtQuick
import QtQuick.Layouts

// The large ring beside the six age cells, with flexible space around and between them; always 76
// points high.
Item {
    id: layout
    objectName: "islandBeaconTimesLayout"

    property var content
    property QtObject relayModel

    implicitHeight: content.height

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillWidth: true }
        IslandLargeRing {
            ring: layout.content.ring
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Grid {
            objectName: "islandBeaconTimeGrid"
            Layout.preferredWidth: layout.content.gridWidth
            Layout.alignment: Qt.AlignVCenter
            columns: 2
            columnSpacing: layout.content.columnSpacing
            rowSpacing: layout.content.rowSpacing
            Accessible.role: Accessible.Grouping
            Accessible.name: layout.content.gridAccessibleName

            Repeater {
                model: layout.content.cells
                delegate: Text {
                    required property var modelData
                    objectName: modelData.objectName
                    width: layout.content.cellWidth
                    text: modelData.text
                    color: modelData.color
                    font.family: Qt.application.font.family
                    font.pixelSize: layout.content.cellPixelSize
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.accessibleName
                }
            }
        }
        Item { Layout.fillWidth: true }
    }
}
