import QtQuick
import QtQuick.Layouts
import Velmora.App

// One provider of the sidebar: its dot, name, status text and remaining percent. `row` is one
// entry of the sidebar model's rows.
RowLayout {
    id: rowView
    property var row: ({})
    objectName: row.objectName
    spacing: 12
    Accessible.role: Accessible.ListItem
    Accessible.name: row.accessibleName
    Accessible.selected: row.isSelected

    Rectangle {
        Layout.preferredWidth: 10
        Layout.preferredHeight: 10
        radius: 5
        color: rowView.row.tint
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: rowView.row.name
            color: VelmoraMainWindowStyle.primaryOrSecondary(rowView.row.isSelected)
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            objectName: rowView.row.statusObjectName
            visible: rowView.row.hasStatus
            Layout.fillWidth: true
            text: rowView.row.statusLabel
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 10
            // A status takes the lines it needs (a provider's reason may be a sentence or two).
            wrapMode: Text.Wrap
        }
    }
    Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }
    Text {
        objectName: rowView.row.percentObjectName
        text: rowView.row.percentText
        color: VelmoraMainWindowStyle.primaryOrSecondary(rowView.row.hasPercent)
        font.pixelSize: 15
        font.weight: Font.Medium
    }
}
