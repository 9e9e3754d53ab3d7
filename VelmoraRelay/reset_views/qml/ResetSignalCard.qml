import QtQuick
import Velmora.ViewKit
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

        Item {
            objectName: "resetSignalContent"
            visible: !root.showsHistory
            anchors.fill: parent
            ResetCardText {
                laid: vm.card.layout.title
                text: vm.card.title
                color: VelmoraSystemColors.white
                weight: Font.Bold
            }
            ResetCardText {
                laid: vm.card.layout.subtitle
                text: vm.card.subtitle
                color: vm.card.cyan
                weight: Font.DemiBold
            }
            ResetCardText {
                laid: vm.card.layout.announcedAt
                text: vm.card.announcedAt
                color: vm.card.secondary
            }
            ResetCardText {
                laid: vm.card.layout.text
                text: vm.card.text
                color: vm.card.secondary
            }
            ResetCardText {
                laid: vm.card.layout.bankedNote
                text: vm.card.bankedNote
                color: vm.card.secondary
            }
            ResetCardText {
                laid: vm.card.layout.message
                text: vm.card.message
                color: vm.card.secondary
            }
            ResetCardText {
                laid: vm.card.layout.postLink
                text: vm.card.postLinkLabel
                color: vm.card.cyan
                weight: Font.DemiBold
                symbolSource: vm.card.postLinkSymbol
                linkEnabled: true
                onTapped: vm.openLink(vm.card.postLink)
            }
            ResetCardText {
                laid: vm.card.layout.historyLink
                text: vm.card.historyLinkLabel
                color: vm.card.cyan
                weight: Font.DemiBold
                symbolSource: vm.card.historyLinkSymbol
                linkEnabled: true
                onTapped: root.showsHistory = true
            }
            ResetCardText {
                laid: vm.card.layout.footer
                text: vm.card.footerLabel
                color: vm.card.tertiary
                linkEnabled: true
                onTapped: vm.openLink(vm.card.footerLink)
            }
        }

        // The latest announcements, newest first, in the content rectangle; scrolls when the
        // card is smaller than the list.
        Flickable {
            objectName: "resetAnnouncementHistory"
            visible: root.showsHistory
            x: vm.card.contentRect.x
            y: vm.card.contentRect.y
            width: vm.card.contentRect.width
            height: vm.card.contentRect.height
            contentHeight: historyColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: historyColumn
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
                        width: historyColumn.width
                        spacing: 7
                        topPadding: 4
                        bottomPadding: 4
                        Text {
                            width: parent.width
                            text: vm.card.historyRowTitle
                            color: VelmoraSystemColors.white
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: modelData.text
                            color: vm.card.secondary
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                        }
                        Item {
                            width: parent.width
                            height: historyTime.implicitHeight
                            Text {
                                id: historyTime
                                anchors.left: parent.left
                                anchors.right: historyLink.left
                                anchors.rightMargin: 8
                                text: modelData.time
                                color: vm.card.tertiary
                                font.pixelSize: 11
                                elide: Text.ElideRight
                            }
                            Text {
                                id: historyLink
                                anchors.right: parent.right
                                visible: modelData.hasLink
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
                    visible: vm.card.historyEmpty
                    width: parent.width
                    spacing: 4
                    Image {
                        objectName: "resetHistoryEmptySymbol"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 28
                        height: 28
                        sourceSize.width: 28
                        sourceSize.height: 28
                        source: vm.card.historyEmptySymbol
                        Accessible.ignored: true
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: vm.card.historyEmptyTitle
                        color: VelmoraSystemColors.white
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: vm.card.historyEmptyDetail
                        color: vm.card.secondary
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
