import QtQuick
import QtQuick.Controls.Basic
import Velmora.App

// A menu button of an integration item: the "…" options button, or (with `label` set) an action
// button whose entries are credential sources. Entries come in order; a heading names the
// entries below it, and each entry carries its object name. Choosing an entry calls
// `chosen(action)`.
Button {
    id: button
    property string menuObjectName
    property var entries: []
    property string label
    property string accessibleLabel: label
    property real symbolSize: 18
    readonly property bool labelled: label.length > 0
    signal chosen(string action)

    flat: !labelled
    // Both forms take their content's size and the padding around it.
    padding: VelmoraMainWindowStyle.menuButtonPadding(labelled)
    horizontalPadding: VelmoraMainWindowStyle.menuButtonHorizontalPadding(labelled)
    Accessible.name: accessibleLabel
    background: Rectangle {
        visible: button.labelled
        radius: 6
        color: VelmoraMainWindowStyle.accent
        opacity: VelmoraMainWindowStyle.enabledOpacity(button.enabled)
    }
    // A row of the one shown part (the "…" symbol or the label) takes that part's size.
    contentItem: Row {
        VelmoraSymbolIcon {
            visible: !button.labelled
            width: button.symbolSize
            height: button.symbolSize
            name: "ellipsis"
            color: VelmoraMainWindowStyle.controlText(button.enabled)
        }
        Text {
            visible: button.labelled
            text: button.label
            color: VelmoraMainWindowStyle.text
            font.pixelSize: 12
        }
    }
    onClicked: menu.popup(button, 0, button.height)

    Menu {
        id: menu
        objectName: button.menuObjectName
        Instantiator {
            model: button.entries
            delegate: MenuItem {
                required property var modelData
                objectName: modelData.objectName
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
