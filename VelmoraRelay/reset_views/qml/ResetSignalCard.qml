import QtQuick
import Velmora.Model
import Velmora.ResetViews

// The reset signal card: the latest public reset announcement (or why there is none), its post
// and feed links, and the page of the latest announcements. Texts, colours and links come from
// VelmoraResetSignalCardModel, which also decides which links may open.
Item {
    id: root

    property QtObject relayModel
    property int surfaceID
    property int family: 2
    property alias sample: vm.sample
    // The page of the latest announcements is on show.
    property bool showsHistory: false

    objectName: "ResetSignalCard"

    VelmoraResetSignalCardModel {
        id: vm
        objectName: "resetSignalCardModel"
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
            objectName: "resetSignalContent"
            visible: !root.showsHistory
            width: parent.width
            spacing: 6
            Text {
                objectName: "resetSignalTitle"
                width: parent.width
                text: vm.card.title
                color: VelmoraSystemColors.white
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "resetSignalSubtitle"
                visible: vm.card.hasAnnouncement
                width: parent.width
                text: vm.card.subtitle
                color: vm.card.cyan
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                visible: vm.card.hasAnnouncement
                text: vm.card.announcedAt
                color: vm.card.secondary
                font.pixelSize: 12
            }
            Text {
                objectName: "resetSignalText"
                visible: vm.card.hasAnnouncement
                width: parent.width
                text: vm.card.text
                color: vm.card.secondary
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            Text {
                objectName: "resetSignalBankedNote"
                visible: vm.card.bankedNote.length > 0
                width: parent.width
                text: vm.card.bankedNote
                color: vm.card.secondary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "resetSignalMessage"
                visible: !vm.card.hasAnnouncement
                width: parent.width
                text: vm.card.message
                color: vm.card.secondary
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Row {
                visible: vm.card.hasAnnouncement
                spacing: 16
                topPadding: 10
                Text {
                    objectName: "resetSignalPostLink"
                    visible: vm.card.postLinkLabel.length > 0
                    text: vm.card.postLinkLabel
                    color: vm.card.cyan
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    TapHandler { onTapped: vm.openLink(vm.card.postLink) }
                }
                Text {
                    objectName: "resetSignalHistoryLink"
                    text: vm.card.historyLinkLabel
                    color: vm.card.cyan
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    TapHandler { onTapped: root.showsHistory = true }
                }
            }
            Text {
                objectName: "resetSignalFooter"
                visible: vm.card.footerLabel.length > 0
                text: vm.card.footerLabel
                color: vm.card.tertiary
                font.pixelSize: 11
                TapHandler { onTapped: vm.openLink(vm.card.footerLink) }
            }
        }

        // The latest announcements, newest first.
        Column {
            objectName: "resetAnnouncementHistory"
            visible: root.showsHistory
            width: parent.width
            spacing: 8
            Row {
                spacing: 10
                Text {
                    objectName: "resetHistoryBack"
                    text: vm.card.backLabel
                    color: vm.card.cyan
                    font.pixelSize: 12
                    TapHandler { onTapped: root.showsHistory = false }
                }
                Text {
                    text: vm.card.historyTitle
                    color: VelmoraSystemColors.white
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            Repeater {
                model: vm.card.history
                delegate: Column {
                    required property var modelData
                    width: parent.width
                    spacing: 7
                    topPadding: 4
                    bottomPadding: 4
                    Text {
                        text: vm.card.historyRowTitle
                        color: VelmoraSystemColors.white
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        text: modelData.text
                        color: vm.card.secondary
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }
                    Item {
                        width: parent.width
                        height: historyTime.implicitHeight
                        Text {
                            id: historyTime
                            text: modelData.time
                            color: vm.card.tertiary
                            font.pixelSize: 11
                        }
                        Text {
                            anchors.right: parent.right
                            visible: modelData.linkLabel.length > 0
                            text: modelData.linkLabel
                            color: vm.card.cyan
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            TapHandler { onTapped: vm.openLink(modelData.link) }
                        }
                    }
                }
            }
            Column {
                objectName: "resetHistoryEmpty"
                visible: vm.card.history.length === 0
                width: parent.width
                spacing: 4
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: vm.card.historyEmptyTitle
                    color: VelmoraSystemColors.white
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: vm.card.historyEmptyDetail
                    color: vm.card.secondary
                    font.pixelSize: 13
                }
            }
        }
    }
}
