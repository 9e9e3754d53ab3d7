import QtQuick
import QtQuick.Controls
import Velmora.Overview

// The plus over a removed card's top-trailing corner (or the hero preview's): a 34-point disc of
// material with a light rim, in a 44-point hit area. Space or Return adds too.
Item {
    id: button

    required property string label
    signal activated()

    width: 44
    height: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.activated()
    Keys.onSpacePressed: button.activated()
    Keys.onReturnPressed: button.activated()
    ToolTip.visible: hover.hovered
    ToolTip.text: label
    ToolTip.delay: 600

    Item {
        anchors.centerIn: parent
        width: 34
        height: 34

        Rectangle {
            y: 2
            width: 34
            height: 34
            radius: 17
            color: VelmoraOverviewChrome.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 17
            color: VelmoraOverviewChrome.addFill
            border.color: VelmoraOverviewChrome.addRim
            border.width: 1
        }
        Image {
            anchors.centerIn: parent
            width: 18
            height: 18
            sourceSize: Qt.size(36, 36)
            source: VelmoraOverviewChrome.plusIcon
        }
    }
    VelmoraOverviewFocusRing {
        control: button
        radius: 22
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: button.activated()
    }
}
