import QtQuick
import QtQuick.Layouts

// A confirmation shown over its panel: a scrim that dismisses it when clicked beside the card, a
// title, a message and the content (its buttons) supplied by the panel.
Item {
    id: dialog
    property var styles
    property string title
    property string message
    default property alias content: buttons.data
    signal dismissed()

    Rectangle {
        anchors.fill: parent
        color: dialog.styles.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.dismissed()
        }
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: parent.width - 48
        implicitHeight: column.implicitHeight + 32
        height: implicitHeight
        radius: 12
        color: dialog.styles.dialogFill
        border.width: 1
        border.color: dialog.styles.dialogBorder
        // Clicks on the card stay on it.
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            Text {
                objectName: "VelmoraAccountPanelDialog.Title"
                Layout.fillWidth: true
                text: dialog.title
                color: dialog.styles.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "VelmoraAccountPanelDialog.Message"
                Layout.fillWidth: true
                visible: dialog.message.length > 0
                text: dialog.message
                color: dialog.styles.secondaryText
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                id: buttons
                Layout.fillWidth: true
                spacing: 8
            }
        }
    }
}
