import QtQuick
import QtQuick.Controls.Basic
import Velmora.App

// A switch in the main window's colours (VelmoraSwitchIndicator), with an optional label beside it.
Switch {
    id: control

    indicator: VelmoraSwitchIndicator {
        anchors.left: control.left
        anchors.leftMargin: control.leftPadding
        anchors.verticalCenter: control.verticalCenter
        checked: control.checked
        active: control.enabled
        position: control.visualPosition
    }
    contentItem: Text {
        leftPadding: control.indicator.labelOffset
        text: control.text
        color: VelmoraMainWindowStyle.text
        font: control.font
        verticalAlignment: Text.AlignVCenter
    }
}
