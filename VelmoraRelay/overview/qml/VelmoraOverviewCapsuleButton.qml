import QtQuick
import QtQuick.Controls
import Velmora.Overview

// A capsule button of the overview's customisation: a label with an optional symbol on the fill
// it is given. Space or Return presses it too.
Item {
    id: button

    required property string text
    property url icon
    property bool showsIcon: false
    property color fillColor: VelmoraOverviewChrome.buttonFill
    property color textColor: VelmoraOverviewChrome.buttonText
    property string accessibleName: text
    property string accessibleDescription
    signal activated()

    implicitWidth: row.implicitWidth
    implicitHeight: 34
    opacity: VelmoraOverviewChrome.enabledOpacity(enabled)
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.onPressAction: button.activated()
    Keys.onSpacePressed: button.activated()
    Keys.onReturnPressed: button.activated()

    Rectangle {
        anchors.fill: parent
        radius: 17
        color: button.fillColor
        border.color: VelmoraOverviewChrome.divider
        border.width: 1
    }
    VelmoraOverviewFocusRing {
        control: button
        radius: 17
    }
    Row {
        id: row
        anchors.centerIn: parent
        leftPadding: 16
        rightPadding: 16
        spacing: 6

        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.showsIcon
            width: 16
            height: 16
            sourceSize: Qt.size(32, 32)
            source: button.icon
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.textColor
            font.family: Qt.application.font.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
    TapHandler {
        onTapped: button.activated()
    }
}
