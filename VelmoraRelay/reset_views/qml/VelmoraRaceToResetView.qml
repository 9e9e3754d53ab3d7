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
    property alias sample: vm.sample
    property alias expiryColor: vm.expiryColor

    objectName: "RaceToResetSurface"
    Accessible.role: Accessible.StaticText
    Accessible.name: vm.card.accessibilityLabel

    VelmoraRaceToResetModel {
        id: vm
        objectName: "raceToResetModel"
        publishedState: root.relayModel?.publishedState ?? null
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

    ColumnLayout {
        anchors.fill: parent
        spacing: vm.card.spacing

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: raceHeader.height
            VelmoraWidgetHeader {
                id: raceHeader
                objectName: "raceToResetHeader"
                width: parent.width
                title: vm.card.title
                size: vm.card.headerSize
                color: vm.card.usageColor
            }
        }

        // Without a plan: why not, centred in the space below the header.
        Item {
            visible: !vm.card.hasPlan
            Layout.fillHeight: true
        }
        Column {
            objectName: "raceToResetNoPlan"
            visible: !vm.card.hasPlan
            Layout.fillWidth: true
            spacing: vm.card.spacing
            Image {
                objectName: "raceToResetFlag"
                width: vm.card.flagSize
                height: vm.card.flagSize
                sourceSize.width: vm.card.flagSize
                sourceSize.height: vm.card.flagSize
                source: vm.card.flagSource
                Accessible.ignored: true
            }
            Text {
                objectName: "raceToResetHeadline"
                width: parent.width
                text: vm.card.headline
                color: VelmoraSystemColors.white
                font.pixelSize: vm.card.headlineSize
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "raceToResetDetail"
                visible: vm.card.showsDetail
                width: parent.width
                text: vm.card.detail
                color: vm.card.secondaryColor
                font.pixelSize: vm.card.detailSize
                wrapMode: Text.WordWrap
            }
        }

        Item {
            visible: !vm.card.hasPlan
            Layout.fillHeight: true
        }

        // With a plan: the countdown at the top, the track and the pace below the free space.
        ColumnLayout {
            objectName: "raceToResetPlan"
            visible: vm.card.hasPlan
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: vm.card.spacing

            Column {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "raceToResetCountdown"
                    text: vm.card.countdown
                    color: vm.card.expiryColor
                    font.pixelSize: vm.card.countdownSize
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: vm.card.countdownMinimumSize
                    width: root.width
                    maximumLineCount: 1
                }
                Text {
                    objectName: "raceToResetCountdownCaption"
                    text: vm.card.countdownCaption
                    color: vm.card.secondaryColor
                    font.pixelSize: vm.card.countdownCaptionSize
                    font.weight: Font.Medium
                }
            }

            Item {
                Layout.fillHeight: true
            }

            Item {
                objectName: "raceToResetTrack"
                Layout.fillWidth: true
                Layout.preferredHeight: vm.card.trackAreaHeight

                ResetDrawingItem {
                    objectName: "raceToResetTrackDrawing"
                    anchors.fill: parent
                    drawing: vm.card.drawing
                }
                Column {
                    y: vm.card.startLabelY
                    width: vm.card.startLabelWidth
                    spacing: vm.card.startLabelSpacing
                    Text {
                        objectName: "raceToResetStartCaption"
                        width: parent.width
                        text: vm.card.startCaption
                        color: vm.card.secondaryColor
                        font.pixelSize: vm.card.startCaptionSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: vm.card.startCaptionLineHeight
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: vm.card.startDate
                        color: vm.card.secondaryColor
                        font.pixelSize: vm.card.startDateSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: vm.card.startDateLineHeight
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "raceToResetNowLabel"
                    x: vm.card.nowLabelX
                    text: vm.card.nowCaption
                    color: vm.card.paceColor
                    font.pixelSize: vm.card.nowLabelSize
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "raceToResetExpiresLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: vm.card.expiresCaption
                    color: vm.card.expiryColor
                    font.pixelSize: vm.card.labelSize
                }
                Item {
                    objectName: "raceToResetBottomRow"
                    visible: vm.card.showsBottomRow
                    y: vm.card.bottomRowY
                    width: parent.width
                    height: usedText.implicitHeight
                    Text {
                        id: usedText
                        text: vm.card.usedText
                        color: vm.card.secondaryColor
                        font.pixelSize: 10
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: vm.card.timeText
                        color: vm.card.secondaryColor
                        font.pixelSize: 10
                    }
                    Text {
                        anchors.right: parent.right
                        text: vm.card.bufferText
                        color: vm.card.secondaryColor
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
                    text: vm.card.percentLeft
                    color: VelmoraSystemColors.white
                    font.pixelSize: vm.card.percentLeftSize
                    font.bold: true
                }
                Text {
                    id: leftSuffix
                    anchors.left: percentText.right
                    anchors.baseline: percentText.baseline
                    text: vm.card.leftSuffix
                    color: VelmoraSystemColors.white
                    font.pixelSize: vm.card.leftSuffixSize
                }
                Text {
                    objectName: "raceToResetStatus"
                    anchors.left: leftSuffix.right
                    anchors.leftMargin: 5
                    anchors.right: parent.right
                    anchors.baseline: percentText.baseline
                    horizontalAlignment: Text.AlignRight
                    text: vm.card.statusLine
                    color: vm.card.paceColor
                    font.pixelSize: vm.card.statusSize
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: vm.card.statusMinimumSize
                    maximumLineCount: 1
                }
            }

            Column {
                objectName: "raceToResetGuidance"
                visible: vm.card.showsGuidance
                Layout.fillWidth: true
                spacing: 3
                Text {
                    width: parent.width
                    text: vm.card.guidance
                    color: vm.card.secondaryColor
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }
                Text {
                    objectName: "raceToResetFinishBy"
                    text: vm.card.finishBy
                    color: vm.card.finishByColor
                    font.pixelSize: 11
                }
            }
        }
    }
}
