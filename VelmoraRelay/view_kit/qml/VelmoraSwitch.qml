import QtQuick
import QtQuick.Controls.Basic
import Velmora.ViewKit

// The application's switch (VelmoraSwitchIndicator: blue track when on, grey when off) with an
// optional label beside it; the whole row takes the click. A page may give the label its own colour.
Switch {
    id: control

    property color textColor: knob.labelColor

    indicator: VelmoraSwitchIndicator {
        id: knob
        anchors.left: control.left
        anchors.leftMargin: control.leftPadding
        anchors.verticalCenter: control.verticalCenter
        checked: control.checked
        active: control.enabled
        position: control.visualPosition
    }
    contentItem: Text {
        leftPadding: knob.labelOffset
        text: control.text
        color: control.textColor
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
