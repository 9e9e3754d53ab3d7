import QtQuick
import QtQuick.Layouts

// One tracked task: the glowing status dot, the provider badge, the title (with "Activity unknown"
// under it while its status cannot be trusted) and the age of its last update.
RowLayout {
    id: row

    property var row
    property var style

    objectName: row.row.objectName
    spacing: 9
    Accessible.role: Accessible.StaticText
    Accessible.name: row.row.accessibleName

    Item {
        Layout.preferredWidth: 8
        Layout.preferredHeight: 8
        Rectangle {
            x: -3
            y: -3
            width: 14
            height: 14
            radius: 7
            color: row.row.glowColor
            opacity: 0.35
        }
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: row.row.dotColor
        }
    }
    IslandProviderBadge {
        monogram: row.row.monogram
        accent: row.row.badgeColor
        providerName: row.row.badgeName
        fill: row.style.badgeFill
        stroke: row.style.badgeStroke
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Text {
            objectName: "islandTaskTitle"
            Layout.fillWidth: true
            text: row.row.title
            color: row.style.foreground
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.weight: Font.Medium
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            objectName: "islandTaskUnknown"
            visible: row.row.showsUnknown
            text: row.style.unknownText
            color: row.style.secondaryColor
            font.family: Qt.application.font.family
            font.pixelSize: 11
        }
    }
    Item { Layout.preferredWidth: 8 }
    Text {
        objectName: "islandTaskAge"
        text: row.row.ageText
        color: row.style.secondaryColor
        font.family: Qt.application.font.family
        font.pixelSize: 11
        maximumLineCount: 1
    }
}
