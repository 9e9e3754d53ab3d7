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
    // The card turned into a script value once for all the bindings below, not once for each.
    readonly property var card: vm.card
    property alias sample: vm.sample
    property alias showsAll: vm.showsAll
    property alias isPreview: vm.isPreview

    objectName: "ResetCreditScheduleSurface"
    Accessible.role: Accessible.StaticText
    Accessible.name: root.card.summaryLabel

    VelmoraResetCreditScheduleModel {
        id: vm
        objectName: "resetCreditScheduleModel"
        publishedState: root.relayModel?.publishedState ?? null
        surfaceID: root.surfaceID
        family: root.family
        size: Qt.size(root.width, root.height)
    }

    VelmoraMinuteTimer {
        running: root.visible && root.Window.window !== null && root.Window.window.visible
        onTriggered: vm.tick()
    }

    Column {
        anchors.fill: parent
        spacing: root.card.spacing

        Item {
            objectName: "resetCreditHeader"
            width: parent.width
            height: root.card.headerHeight
            VelmoraWidgetHeader {
                id: scheduleHeader
                width: root.card.headerTitleWidth
                title: root.card.title
                symbol: root.card.symbol
                size: 11
                color: root.card.usageColor
            }
            Text {
                objectName: "resetCreditPreviewTag"
                anchors.left: scheduleHeader.right
                anchors.leftMargin: 4
                visible: root.card.showsPreviewTag
                text: root.card.previewTag
                color: root.card.secondaryColor
                font.pixelSize: 11
            }
        }

        Item {
            objectName: "resetCreditBody"
            visible: root.card.hasRows
            width: parent.width
            height: root.card.arrangementHeight
            clip: true

            Column {
                objectName: "resetCreditHero"
                visible: root.card.showsHero
                width: root.card.heroWidth
                spacing: root.card.heroSpacing
                Text {
                    visible: root.card.showsNextExpiryCaption
                    text: root.card.nextExpiryCaption
                    color: root.card.secondaryColor
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "resetCreditHeroRelative"
                    width: parent.width
                    text: root.card.hero.relative
                    color: VelmoraSystemColors.white
                    font.pixelSize: root.card.heroRelativeSize
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: root.card.heroRelativeMinimumSize
                    maximumLineCount: 1
                }
                Text {
                    visible: root.card.hero.date.length > 0
                    text: root.card.hero.date
                    color: VelmoraSystemColors.white
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Text {
                    visible: root.card.hero.time.length > 0
                    text: root.card.hero.time
                    color: root.card.secondaryColor
                    font.pixelSize: 11
                }
            }
            Rectangle {
                objectName: "resetCreditDivider"
                visible: root.card.showsDivider
                x: root.card.dividerX
                width: 1
                height: parent.height
                color: root.card.dividerColor
            }
            Item {
                objectName: "resetCreditNextExpiryLine"
                visible: root.card.showsNextExpiryLine
                width: parent.width
                height: root.card.heroHeight
                // The caption gives way to the day (at least 4 points apart): the line's size is
                // fitted to the width, and the caption is cut at its end where that is not enough.
                Text {
                    anchors.left: parent.left
                    anchors.right: nextExpiryDay.left
                    anchors.rightMargin: 4
                    text: root.card.nextExpiryCaption
                    elide: Text.ElideRight
                    color: root.card.secondaryColor
                    font.pixelSize: root.card.nextExpiryLineSize
                }
                Text {
                    id: nextExpiryDay
                    anchors.right: parent.right
                    text: root.card.hero.relative
                    color: VelmoraSystemColors.white
                    font.pixelSize: root.card.nextExpiryLineSize
                    font.weight: Font.DemiBold
                }
            }
            Column {
                id: completeRows
                objectName: "resetCreditRows"
                x: root.card.rowsX
                y: root.card.rowsY
                width: root.card.rowsWidth
                spacing: 0
                Repeater {
                    // The rows' texts move with the minute: each row keeps its delegate.
                    model: VelmoraRowModel { rows: root.card.rows }
                    delegate: Item {
                        required property var modelData
                        required property int index
                        objectName: modelData.objectName
                        width: completeRows.width
                        height: root.card.rowHeight
                        Text {
                            id: rowDate
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.date
                            color: VelmoraSystemColors.white
                            font.pixelSize: root.card.rowDateSize
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "resetCreditRowTime"
                            anchors.right: parent.right
                            anchors.baseline: rowDate.baseline
                            visible: modelData.time.length > 0
                            text: modelData.time
                            color: root.card.secondaryColor
                            font.pixelSize: root.card.rowTimeSize
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 0.5
                            color: root.card.hairlineColor
                        }
                    }
                }
                Text {
                    objectName: "resetCreditMore"
                    visible: root.card.showsMore
                    height: root.card.rowHeight
                    verticalAlignment: Text.AlignVCenter
                    text: root.card.moreText
                    color: root.card.secondaryColor
                    font.pixelSize: 11
                }
            }
        }

        // One line each in the card's width, cut at the end when longer.
        Column {
            id: statusBlock
            objectName: "resetCreditStatus"
            width: parent.width
            visible: root.card.statusLines.length > 0 || root.card.completeSummary.length > 0
            spacing: 2
            Repeater {
                model: root.card.statusLines
                delegate: Text {
                    required property string modelData
                    required property int index
                    readonly property bool cutsAtEnd: root.card.statusLineCuts[index]
                    width: statusBlock.width
                    height: 14
                    text: modelData
                    color: root.card.secondaryColor
                    font.pixelSize: root.card.statusLineSizes[index]
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Text {
                visible: root.card.completeSummary.length > 0
                width: statusBlock.width
                elide: Text.ElideRight
                text: root.card.completeSummary
                color: root.card.secondaryColor
                font.pixelSize: 11
            }
        }
    }
}
