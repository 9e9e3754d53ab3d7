import QtQuick
import Velmora.Overview

// The round chrome of the corner controls: a 32-point disc of frosted glass with a dark outer rim
// and a light inner rim, a soft shadow, and the control's mark in the middle.
Item {
    id: chrome

    default property alias mark: markSlot.data

    width: 32
    height: 32

    Rectangle {
        y: 2
        width: 32
        height: 32
        radius: 16
        color: VelmoraOverviewChrome.shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: VelmoraOverviewChrome.frostedFill
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: VelmoraOverviewChrome.tint
        border.color: VelmoraOverviewChrome.outerRim
        border.width: 0.75
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: 15
        color: VelmoraOverviewChrome.clear
        border.color: VelmoraOverviewChrome.innerRim
        border.width: 0.75
    }
    Item {
        id: markSlot
        anchors.fill: parent
    }
}
