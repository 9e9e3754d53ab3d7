import QtQuick
import Velmora.Model
import Velmora.ResetViews

// The reset credits card: how many personal reset credits the Codex account has, when the
// earliest expires and where the figures come from, from VelmoraResetCreditsCardModel.
Item {
    id: root

    property QtObject relayModel
    property int surfaceID
    property int family: 2
    property alias sample: vm.sample

    objectName: "ResetCreditsCard"

    VelmoraResetCreditsCardModel {
        id: vm
        objectName: "resetCreditsCardModel"
        relayModel: root.relayModel
        surfaceID: root.surfaceID
        family: root.family
        width: root.width
        height: root.height
    }

    Timer {
        interval: 60000
        repeat: true
        running: root.visible && root.Window.window !== null && root.Window.window.visible
        onTriggered: vm.tick()
    }

    ResetUtilityCard {
        anchors.fill: parent
        title: vm.card.cardTitle
        accent: vm.card.accent
        stateLabel: vm.card.badge.label
        stateColor: vm.card.badge.color
        stateFill: vm.card.badge.fill
        fillColor: vm.card.cardFill
        strokeColor: vm.card.cardStroke

        Column {
            width: parent.width
            spacing: 6
            Text {
                objectName: "resetCreditsCount"
                visible: vm.card.hasCount
                text: vm.card.count
                color: VelmoraSystemColors.white
                font.pixelSize: 48
                font.bold: true
            }
            Text {
                objectName: "resetCreditsCountCaption"
                visible: vm.card.hasCount
                text: vm.card.countCaption
                color: vm.card.purple
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Row {
                objectName: "resetCreditsEarliest"
                visible: vm.card.earliestExpiryCaption.length > 0
                spacing: 6
                Text {
                    text: vm.card.earliestExpiryCaption
                    color: vm.card.secondary
                    font.pixelSize: 12
                    font.bold: true
                }
                Text {
                    objectName: "resetCreditsEarliestTime"
                    text: vm.card.earliestExpiry
                    color: vm.card.secondary
                    font.pixelSize: 12
                }
            }
            Text {
                objectName: "resetCreditsUnavailable"
                visible: !vm.card.hasCount
                width: parent.width
                text: vm.card.unavailableTitle
                color: VelmoraSystemColors.white
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "resetCreditsMessage"
                width: parent.width
                text: vm.card.message
                color: vm.card.secondary
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
        Text {
            objectName: "resetCreditsSource"
            anchors.bottom: parent.bottom
            text: vm.card.sourceLine
            color: vm.card.tertiary
            font.pixelSize: 11
        }
    }
}
