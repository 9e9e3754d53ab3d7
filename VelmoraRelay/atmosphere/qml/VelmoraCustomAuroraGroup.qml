import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A disclosure group of the custom aurora editor: its label row (symbol, title, chevron) opens
// and closes it, and the content below shows while it is expanded.
ColumnLayout {
    id: disclosure

    // {title, icon, chevron, expanded}
    required property var group
    required property var style
    default property alias content: body.data
    signal toggled(bool expanded)

    spacing: 0

    AbstractButton {
        id: header
        objectName: "header"
        Layout.fillWidth: true
        implicitHeight: 28
        Accessible.name: disclosure.group.title
        Accessible.role: Accessible.Button
        onClicked: disclosure.toggled(!disclosure.group.expanded)
        contentItem: RowLayout {
            spacing: 6
            Image {
                source: disclosure.group.chevron
                sourceSize.width: 14
                sourceSize.height: 14
            }
            Image {
                source: disclosure.group.icon
                sourceSize.width: 14
                sourceSize.height: 14
            }
            Text {
                Layout.fillWidth: true
                text: disclosure.group.title
                color: disclosure.style.text
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
    ColumnLayout {
        id: body
        objectName: "content"
        Layout.fillWidth: true
        visible: disclosure.group.expanded
        spacing: 0
    }
}
