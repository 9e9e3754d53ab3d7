import QtQuick
import QtQuick.Controls.Basic
import Velmora.App

// A menu button of an integration item: the "…" options button, or (with `label` set) an action
// button whose entries are credential sources. Entries come in order; a heading names the
// entries below it. Choosing an entry calls `chosen(action)`.
Button {
    id: button
    property string providerID
    property var entries: []
    property string label
    property string accessibleLabel
    property real symbolSize: 18
    signal chosen(string action)

    flat: label.length === 0
    implicitWidth: label.length > 0 ? implicitContentWidth + leftPadding + rightPadding : symbolSize + 6
    implicitHeight: label.length > 0 ? implicitContentHeight + topPadding + bottomPadding : symbolSize + 6
    padding: label.length > 0 ? 6 : 3
    Accessible.name: accessibleLabel.length > 0 ? accessibleLabel : label
    background: Rectangle {
        visible: button.label.length > 0
        radius: 6
        color: VelmoraMainWindowStyle.accent
        opacity: button.enabled ? 1 : 0.4
    }
    contentItem: Item {
        implicitWidth: button.label.length > 0 ? labelText.implicitWidth : button.symbolSize
        implicitHeight: button.label.length > 0 ? labelText.implicitHeight : button.symbolSize
        VelmoraSymbolIcon {
            anchors.fill: parent
            visible: button.label.length === 0
            name: "ellipsis"
            color: VelmoraMainWindowStyle.controlText(button.enabled)
        }
        Text {
            id: labelText
            visible: button.label.length > 0
            text: button.label
            color: VelmoraMainWindowStyle.text
            font.pixelSize: 12
        }
    }
    onClicked: menu.popup(button, 0, button.height)

    Menu {
        id: menu
        objectName: button.objectName + ".Menu"
        Instantiator {
            model: button.entries
            delegate: MenuItem {
                required property var modelData
                objectName: "ProviderSetup.Option." + button.providerID + "." + modelData.action
                text: modelData.title
                enabled: modelData.enabled
                font.bold: modelData.heading
                onTriggered: button.chosen(modelData.action)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
