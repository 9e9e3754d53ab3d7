import QtQuick
import QtQuick.Controls
import Velmora.Overview

// The minus in a round chrome over a card's top-leading corner (or the hero band's): a 44-point
// hit area whose chrome grows a little while hovered. Space or Return removes too.
Item {
    id: button

    required property string label
    property string hint
    signal activated()

    width: 44
    height: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: hint
    Accessible.onPressAction: button.activated()
    Keys.onSpacePressed: button.activated()
    Keys.onReturnPressed: button.activated()
    ToolTip.visible: hover.hovered
    ToolTip.text: label
    ToolTip.delay: 600

    VelmoraOverviewCircularHandle {
        objectName: "VelmoraOverviewRemoveChrome"
        anchors.centerIn: parent
        scale: VelmoraOverviewChrome.hoverScale(hover.hovered)

        Rectangle {
            anchors.centerIn: parent
            width: 13
            height: 2.5
            radius: 1.25
            color: VelmoraOverviewChrome.mark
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
