import QtQuick
import QtQuick.Controls

// A labelled switch of the island settings; the whole row takes the click.
Switch {
    id: control

    required property var style
    property color textColor: control.style.textColor

    leftPadding: 0
    font.pixelSize: control.style.textSize
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.textColor
        verticalAlignment: Text.AlignVCenter
    }
}
