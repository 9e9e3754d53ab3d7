import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
// One number: the label and a small field in a row, a slider under them when the range is not a
// single point, and the message under that when the typed text is refused.
ColumnLayout {
    id: root

    required property QtObject editor
    required property var style

    objectName: root.editor.objectName
    spacing: 6
    enabled: root.editor.enabled
    opacity: root.style.enabledOpacity(root.editor.enabled)

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "label"
            Layout.fillWidth: true
            text: root.editor.label
            color: root.style.text
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        TextField {
            id: field
            objectName: "field"
            Layout.preferredWidth: root.editor.fieldWidth
            text: root.editor.text
            placeholderText: root.editor.label
            horizontalAlignment: TextInput.AlignRight
            font.pixelSize: 13
            selectByMouse: true
            Accessible.name: root.editor.accessibleLabel
            onTextEdited: root.editor.editText(field.text)
            onActiveFocusChanged: root.editor.setFocused(field.activeFocus)
            onAccepted: {
                if (root.editor.submit())
                    field.focus = false
            }
        }
    }
    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        visible: root.editor.showsSlider
        from: root.editor.lower
        to: root.editor.upper
        stepSize: root.editor.sliderStep
        snapMode: Slider.SnapAlways
        value: root.editor.value
        Accessible.name: root.editor.label
        onMoved: root.editor.moveSlider(slider.value)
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
