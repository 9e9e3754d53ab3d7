import QtQuick
import Velmora.ViewKit
import Velmora.ResetViews

// The reset credits card: how many personal reset credits the Codex account has, when the
// earliest expires and where the figures come from. Texts, colours, symbols and where each text
// goes at the card's size come from VelmoraResetCreditsCardModel.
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
        publishedState: root.relayModel?.publishedState ?? null
        surfaceID: root.surfaceID
        family: root.family
        size: Qt.size(root.width, root.height)
    }

    VelmoraMinuteTimer {
        running: root.visible && root.Window.window !== null && root.Window.window.visible
        onTriggered: vm.tick()
    }

    ResetUtilityCard {
        anchors.fill: parent
        title: vm.card.cardTitle
        iconSource: vm.card.iconSource
        iconFrame: vm.card.iconFrame
        iconSide: vm.card.iconSide
        inset: vm.card.inset
        headerHeight: vm.card.headerHeight
        headerLayout: vm.card.header
        stateLabel: vm.card.badge.label
        stateColor: vm.card.badge.color
        stateFill: vm.card.badge.fill
        fillColor: vm.card.cardFill
        strokeColor: vm.card.cardStroke

        ResetCardText {
            laid: vm.card.layout.count
            text: vm.card.count
            color: VelmoraSystemColors.white
            weight: Font.Bold
        }
        ResetCardText {
            laid: vm.card.layout.countCaption
            text: vm.card.countCaption
            color: vm.card.purple
            weight: Font.DemiBold
        }
        ResetCardText {
            laid: vm.card.layout.earliestCaption
            text: vm.card.earliestExpiryCaption
            color: vm.card.secondary
            weight: Font.Bold
        }
        ResetCardText {
            laid: vm.card.layout.earliestTime
            text: vm.card.earliestExpiry
            color: vm.card.secondary
        }
        ResetCardText {
            laid: vm.card.layout.unavailableTitle
            text: vm.card.unavailableTitle
            color: VelmoraSystemColors.white
            weight: Font.Bold
        }
        ResetCardText {
            laid: vm.card.layout.message
            text: vm.card.message
            color: vm.card.secondary
        }
        ResetCardText {
            laid: vm.card.layout.source
            text: vm.card.sourceLine
            color: vm.card.tertiary
            symbolSource: vm.card.sourceSymbol
        }
    }
}
