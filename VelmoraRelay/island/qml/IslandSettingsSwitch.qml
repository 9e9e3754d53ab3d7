import QtQuick
import Velmora.ViewKit

// A labelled switch of the island settings, drawn as every other switch of the application; the
// whole row takes the click.
VelmoraSwitch {
    id: control

    required property var style

    leftPadding: 0
    textColor: control.style.textColor
    font.pixelSize: control.style.textSize
}
