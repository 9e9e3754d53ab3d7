import QtQuick
import Velmora.Overview

// The ring a control of the customisation draws around itself while it has the keyboard focus.
Rectangle {
    // The control whose focus it shows.
    required property Item control

    anchors.fill: parent
    color: VelmoraOverviewChrome.clear
    border.color: VelmoraOverviewChrome.focusRing
    border.width: 2
    visible: control.activeFocus
}
