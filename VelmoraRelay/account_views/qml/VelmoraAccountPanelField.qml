import QtQuick
import QtQuick.Controls.Basic

// A text field of the account panels with a rounded border; `secure` hides what is typed.
TextField {
    id: field
    property var styles
    property bool secure: false
    signal submitted()

    echoMode: secure ? TextInput.Password : TextInput.Normal
    color: styles.text
    placeholderTextColor: styles.secondaryText
    selectByMouse: true
    font.pixelSize: 13
    implicitHeight: 30
    leftPadding: 8
    rightPadding: 8
    background: Rectangle {
        radius: 6
        color: field.styles.fieldFill
        border.width: 1
        border.color: field.styles.fieldBorder
    }
    Accessible.name: placeholderText
    onAccepted: field.submitted()
}
