import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One colour of the custom aurora: a swatch and its "#rrggbb" text, which the user edits; the
// typed text goes to `entered` when editing ends (the model refuses a text that is no colour and
// the field shows the colour it keeps).
RowLayout {
    id: field

    // {field, label, text, color, accessibleValue, objectName}
    required property var entry
    required property var style
    property bool showsLabel: false
    signal entered(string text)

    objectName: field.entry.objectName
    spacing: 6

    Rectangle {
        objectName: "swatch"
        implicitWidth: 22
        implicitHeight: 22
        radius: 6
        color: field.entry.color
        border.color: field.style.divider
        border.width: 1
    }
    TextField {
        id: hex
        objectName: "text"
        Layout.fillWidth: true
        // Narrow by itself; the row gives it the width there is.
        implicitWidth: 72
        text: field.entry.text
        font.pixelSize: 12
        selectByMouse: true
        Accessible.name: field.entry.label
        Accessible.description: field.entry.accessibleValue
        onEditingFinished: {
            const typed = hex.text
            hex.text = Qt.binding(function() { return field.entry.text })
            field.entered(typed)
        }
    }
    Text {
        visible: field.showsLabel
        Layout.fillWidth: true
        text: field.entry.label
        color: field.style.text
        font.pixelSize: 12
        elide: Text.ElideRight
    }
}
