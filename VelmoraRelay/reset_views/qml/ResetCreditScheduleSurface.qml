import QtQuick
import Velmora.ViewKit
import Velmora.Widgets
import Velmora.ResetViews

// "Credit Expiry": when the reset credits expire, the first one as the hero and the others as
// rows, fitted to the space (wide, regular or compact), or the complete list. The arrangement,
// heights, row count and texts come from VelmoraResetCreditScheduleModel.
Item {
    id: root

    property QtObject relayModel
    property int surfaceID
    property int family: 2
    property alias sample: vm.sample
    property alias showsAll: vm.showsAll
    property alias isPreview: vm.isPreview

    objectName: "ResetCreditScheduleSurface"
    Accessible.role: Accessible.StaticText
    Accessible.name: vm.card.summaryLabel

    VelmoraResetCreditScheduleModel {
        id: vm
        objectName: "resetCreditScheduleModel"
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

    Column {
        anchors.fill: parent
        spacing: vm.card.spacing

        Item {
            objectName: "resetCreditHeader"
            width: parent.width
            height: vm.card.headerHeight
            VelmoraWidgetHeader {
                id: scheduleHeader
                width: vm.card.headerTitleWidth
                title: vm.card.title
                symbol: vm.card.symbol
                size: 11
                color: vm.card.usageColor
            }
            Text {
                objectName: "resetCreditPreviewTag"
                anchors.left: scheduleHeader.right
                anchors.leftMargin: 4
                visible: vm.card.showsPreviewTag
                text: vm.card.previewTag
                color: vm.card.secondaryColor
                font.pixelSize: 11
            }
        }

        Item {
            objectName: "resetCreditBody"
            visible: vm.card.hasRows
            width: parent.width
            height: vm.card.arrangementHeight
            clip: true

            Column {
                objectName: "resetCreditHero"
                visible: vm.card.showsHero
                width: vm.card.heroWidth
                spacing: vm.card.heroSpacing
                Text {
                    visible: vm.card.showsNextExpiryCaption
                    text: vm.card.nextExpiryCaption
                    color: vm.card.secondaryColor
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "resetCreditHeroRelative"
                    width: parent.width
                    text: vm.card.hero.relative
                    color: VelmoraSystemColors.white
                    font.pixelSize: vm.card.heroRelativeSize
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: vm.card.heroRelativeMinimumSize
                    maximumLineCount: 1
                }
                Text {
                    visible: vm.card.hero.date.length > 0
                    text: vm.card.hero.date
                    color: VelmoraSystemColors.white
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Text {
                    visible: vm.card.hero.time.length > 0
                    text: vm.card.hero.time
                    color: vm.card.secondaryColor
                    font.pixelSize: 11
                }
            }
            Rectangle {
                objectName: "resetCreditDivider"
                visible: vm.card.showsDivider
                x: vm.card.dividerX
                width: 1
                height: parent.height
                color: vm.card.dividerColor
            }
            Item {
                objectName: "resetCreditNextExpiryLine"
                visible: vm.card.showsNextExpiryLine
                width: parent.width
                height: vm.card.heroHeight
                // The caption gives way to the day (at least 4 points apart): the line's size is
                // fitted to the width, and the caption is cut at its end where that is not enough.
                Text {
                    anchors.left: parent.left
                    anchors.right: nextExpiryDay.left
                    anchors.rightMargin: 4
                    text: vm.card.nextExpiryCaption
                    elide: Text.ElideRight
                    color: vm.card.secondaryColor
                    font.pixelSize: vm.card.nextExpiryLineSize
                }
                Text {
                    id: nextExpiryDay
                    anchors.right: parent.right
                    text: vm.card.hero.relative
                    color: VelmoraSystemColors.white
                    font.pixelSize: vm.card.nextExpiryLineSize
                    font.weight: Font.DemiBold
                }
            }
            Column {
                id: completeRows
                objectName: "resetCreditRows"
                x: vm.card.rowsX
                y: vm.card.rowsY
                width: vm.card.rowsWidth
                spacing: 0
                Repeater {
                    model: vm.card.rows
                    delegate: Item {
                        required property var modelData
                        required property int index
                        objectName: modelData.objectName
                        width: completeRows.width
                        height: vm.card.rowHeight
                        Text {
                            id: rowDate
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.date
                            color: VelmoraSystemColors.white
                            font.pixelSize: vm.card.rowDateSize
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "resetCreditRowTime"
                            anchors.right: parent.right
                            anchors.baseline: rowDate.baseline
                            visible: modelData.time.length > 0
                            text: modelData.time
                            color: vm.card.secondaryColor
                            font.pixelSize: vm.card.rowTimeSize
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 0.5
                            color: vm.card.hairlineColor
                        }
                    }
                }
                Text {
                    objectName: "resetCreditMore"
                    visible: vm.card.showsMore
                    height: vm.card.rowHeight
                    verticalAlignment: Text.AlignVCenter
                    text: vm.card.moreText
                    color: vm.card.secondaryColor
                    font.pixelSize: 11
                }
            }
        }

        // One line each in the card's width, cut at the end when longer.
        Column {
            id: statusBlock
            objectName: "resetCreditStatus"
            width: parent.width
            visible: vm.card.statusLines.length > 0 || vm.card.completeSummary.length > 0
            spacing: 2
            Repeater {
                model: vm.card.statusLines
                delegate: Text {
                    required property string modelData
                    required property int index
                    readonly property bool cutsAtEnd: vm.card.statusLineCuts[index]
                    width: statusBlock.width
                    height: 14
                    text: modelData
                    color: vm.card.secondaryColor
                    font.pixelSize: vm.card.statusLineSizes[index]
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Text {
                visible: vm.card.completeSummary.length > 0
                width: statusBlock.width
                elide: Text.ElideRight
                text: vm.card.completeSummary
                color: vm.card.secondaryColor
                font.pixelSize: 11
            }
        }
    }
}
