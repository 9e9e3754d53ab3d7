import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Widgets
import Velmora.ResetViews

// The race-to-reset card: a countdown to the earliest credit expiry, the track from the last
// weekly reset to that expiry, the share left and the pace that uses it up by the finish line.
// Every text, size and colour comes from VelmoraRaceToResetModel; the track is its drawing.
Item {
    id: root

    property QtObject relayModel
    property int surfaceID
    property int family: 2
    // The card turned into a script value once for all the bindings below, not once for each.
    readonly property var card: vm.card
    property alias sample: vm.sample
    property alias expiryColor: vm.expiryColor

    objectName: "RaceToResetSurface"
    Accessible.role: Accessible.StaticText
    Accessible.name: root.card.accessibilityLabel

    VelmoraRaceToResetModel {
        id: vm
        objectName: "raceToResetModel"
        publishedState: root.relayModel?.publishedState ?? null
        surfaceID: root.surfaceID
        family: root.family
        size: Qt.size(root.width, root.height)
    }

    VelmoraMinuteTimer {
        running: root.visible && root.Window.window !== null && root.Window.window.visible
        onTriggered: vm.tick()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: root.card.spacing

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: raceHeader.height
            VelmoraWidgetHeader {
                id: raceHeader
                objectName: "raceToResetHeader"
                width: parent.width
                title: root.card.title
                size: root.card.headerSize
                color: root.card.usageColor
            }
        }

        // Without a plan: why not, centred in the space below the header.
        Item {
            visible: !root.card.hasPlan
            Layout.fillHeight: true
        }
        Column {
            objectName: "raceToResetNoPlan"
            visible: !root.card.hasPlan
            Layout.fillWidth: true
            spacing: root.card.spacing
            Image {
                objectName: "raceToResetFlag"
                width: root.card.flagSize
                height: root.card.flagSize
                sourceSize.width: root.card.flagSize
                sourceSize.height: root.card.flagSize
                source: root.card.flagSource
                Accessible.ignored: true
            }
            Text {
                objectName: "raceToResetHeadline"
                width: parent.width
                text: root.card.headline
                color: VelmoraSystemColors.white
                font.pixelSize: root.card.headlineSize
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "raceToResetDetail"
                visible: root.card.showsDetail
                width: parent.width
                text: root.card.detail
                color: root.card.secondaryColor
                font.pixelSize: root.card.detailSize
                wrapMode: Text.WordWrap
            }
        }

        Item {
            visible: !root.card.hasPlan
            Layout.fillHeight: true
        }

        // With a plan: the countdown at the top, the track and the pace below the free space.
        ColumnLayout {
            objectName: "raceToResetPlan"
            visible: root.card.hasPlan
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: root.card.spacing

            Column {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "raceToResetCountdown"
                    text: root.card.countdown
                    color: root.card.expiryColor
                    font.pixelSize: root.card.countdownSize
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: root.card.countdownMinimumSize
                    width: root.width
                    maximumLineCount: 1
                }
                Text {
                    objectName: "raceToResetCountdownCaption"
                    text: root.card.countdownCaption
                    color: root.card.secondaryColor
                    font.pixelSize: root.card.countdownCaptionSize
                    font.weight: Font.Medium
                }
            }

            Item {
                Layout.fillHeight: true
            }

            Item {
                objectName: "raceToResetTrack"
                Layout.fillWidth: true
                Layout.preferredHeight: root.card.trackAreaHeight

                ResetDrawingItem {
                    objectName: "raceToResetTrackDrawing"
                    anchors.fill: parent
                    drawing: root.card.drawing
                }
                Column {
                    y: root.card.startLabelY
                    width: root.card.startLabelWidth
                    spacing: root.card.startLabelSpacing
                    Text {
                        objectName: "raceToResetStartCaption"
                        width: parent.width
                        text: root.card.startCaption
                        color: root.card.secondaryColor
                        font.pixelSize: root.card.startCaptionSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: root.card.startCaptionLineHeight
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: root.card.startDate
                        color: root.card.secondaryColor
                        font.pixelSize: root.card.startDateSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: root.card.startDateLineHeight
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "raceToResetNowLabel"
                    x: root.card.nowLabelX
                    text: root.card.nowCaption
                    color: root.card.paceColor
                    font.pixelSize: root.card.nowLabelSize
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "raceToResetExpiresLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: root.card.expiresCaption
                    color: root.card.expiryColor
                    font.pixelSize: root.card.labelSize
                }
                Item {
                    objectName: "raceToResetBottomRow"
                    visible: root.card.showsBottomRow
                    y: root.card.bottomRowY
                    width: parent.width
                    height: usedText.implicitHeight
                    Text {
                        id: usedText
                        text: root.card.usedText
                        color: root.card.secondaryColor
                        font.pixelSize: 10
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.card.timeText
                        color: root.card.secondaryColor
                        font.pixelSize: 10
                    }
                    Text {
                        anchors.right: parent.right
                        text: root.card.bufferText
                        color: root.card.secondaryColor
                        font.pixelSize: 10
                    }
                }
            }

            Item {
                objectName: "raceToResetPaceRow"
                Layout.fillWidth: true
                Layout.preferredHeight: percentText.implicitHeight
                Text {
                    id: percentText
                    objectName: "raceToResetPercentLeft"
                    text: root.card.percentLeft
                    color: VelmoraSystemColors.white
                    font.pixelSize: root.card.percentLeftSize
                    font.bold: true
                }
                Text {
                    id: leftSuffix
                    anchors.left: percentText.right
                    anchors.baseline: percentText.baseline
                    text: root.card.leftSuffix
                    color: VelmoraSystemColors.white
                    font.pixelSize: root.card.leftSuffixSize
                }
                Text {
                    objectName: "raceToResetStatus"
                    anchors.left: leftSuffix.right
                    anchors.leftMargin: 5
                    anchors.right: parent.right
                    anchors.baseline: percentText.baseline
                    horizontalAlignment: Text.AlignRight
                    text: root.card.statusLine
                    color: root.card.paceColor
                    font.pixelSize: root.card.statusSize
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: root.card.statusMinimumSize
                    maximumLineCount: 1
                }
            }

            Column {
                objectName: "raceToResetGuidance"
                visible: root.card.showsGuidance
                Layout.fillWidth: true
                spacing: 3
                Text {
                    width: parent.width
                    text: root.card.guidance
                    color: root.card.secondaryColor
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }
                Text {
                    objectName: "raceToResetFinishBy"
                    text: root.card.finishBy
                    color: root.card.finishByColor
                    font.pixelSize: 11
                }
            }
        }
    }
}
