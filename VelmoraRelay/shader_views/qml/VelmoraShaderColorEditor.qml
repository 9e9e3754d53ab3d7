import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
// One colour: its swatch, its label and its "#rrggbb" text, which the user edits; a text that is
// no colour is refused with a message and the stored colour stays.
ColumnLayout {
    id: root

    required property QtObject editor
    required property var style

    objectName: root.editor.objectName
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Rectangle {
            objectName: "swatch"
            implicitWidth: 22
            implicitHeight: 22
            radius: 6
            color: root.editor.color
            border.color: root.style.divider
            border.width: 1
        }
        Text {
            objectName: "label"
            Layout.fillWidth: true
            text: root.editor.label
            color: root.style.text
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        TextField {
            id: hex
            objectName: "field"
            implicitWidth: 90
            text: root.editor.text
            font.pixelSize: 12
            selectByMouse: true
            Accessible.name: root.editor.label
            Accessible.description: root.editor.accessibleValue
            onEditingFinished: {
                const typed = hex.text
                hex.text = Qt.binding(function() { return root.editor.text })
                root.editor.enterText(typed)
            }
        }
    }
    // On a plate: the layer card is translucent over the atmosphere.
    VelmoraMessageBacking {
        objectName: "errorPlate"
        Layout.fillWidth: true
        visible: root.editor.showsError
        Text {
            objectName: "error"
            Layout.fillWidth: true
            text: root.editor.error
            color: root.style.messageColorFor("error")
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
    }
}
