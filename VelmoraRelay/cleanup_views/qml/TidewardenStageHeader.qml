import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The header button of a stage card: node, count, title and summary, size and chevron, as a strip
// in the list layout and as a tile in the row layout. Pressing it asks the page to expand or
// collapse the stage. Only the shape of the card's layout is made.
Loader {
    id: header

    required property VelmoraTidewardenStageCardModel card

    objectName: card.headerObjectName
    enabled: card.headerEnabled
    height: card.headerHeight
    Accessible.role: Accessible.Button
    Accessible.name: card.headerAccessibleLabel
    Accessible.description: card.headerAccessibleValue
    sourceComponent: header.card.isRowLayout ? tileLayout : stripLayout

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: header.card.toggle()
    }

    // The list layout: node, count, title block, size and chevron in one strip, placed without
    // layouts where a row layout would place them (see the card model).
    Component {
        id: stripLayout
        Item {
            id: strip
            TidewardenStageNode {
                x: header.card.headerNodeLeft
                y: header.card.centredOnWholePixels(strip.height, height)
                card: header.card
            }
            Text {
                id: countNumber
                objectName: "TidewardenStageCountNumber"
                x: header.card.headerCountRight - width
                y: header.card.headerCountTop(strip.height, height, countWord.height, countWord.visible)
                text: header.card.countText
                font.family: Qt.application.font.family
                font.pixelSize: 42
                font.weight: Font.ExtraLight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 29
                color: header.card.primaryTextColor
                Accessible.role: Accessible.StaticText
                Accessible.name: header.card.countAccessibleLabel
            }
            Text {
                id: countWord
                objectName: "TidewardenStageCountWord"
                x: header.card.headerCountRight - width
                y: countNumber.y + countNumber.height
                visible: header.card.showsCountWord
                text: header.card.countWord
                font.family: Qt.application.font.family
                font.pixelSize: header.card.countLabelSize
                font.weight: Font.Medium
                color: header.card.countWordColor
                Accessible.ignored: true
            }
            Text {
                id: title
                objectName: "TidewardenStageTitle"
                x: header.card.headerTextsLeft
                y: header.card.headerTitleTop(strip.height, height, summary.height)
                width: header.card.headerTextsWidth(strip.width, size.width, chevron.width)
                text: header.card.title
                wrapMode: Text.Wrap
                maximumLineCount: header.card.titleMaximumLines
                elide: Text.ElideRight
                font.family: Qt.application.font.family
                font.pixelSize: header.card.titleSize
                font.weight: Font.Bold
                font.letterSpacing: 1.2
                color: header.card.titleColor
            }
            Text {
                id: summary
                objectName: "TidewardenStageSummary"
                x: title.x
                y: header.card.headerSummaryTop(title.y, title.height)
                width: title.width
                text: header.card.summary
                wrapMode: Text.Wrap
                maximumLineCount: header.card.summaryMaximumLines
                elide: Text.ElideRight
                font.family: Qt.application.font.family
                font.pixelSize: header.card.summarySize
                color: header.card.secondaryTextColor
            }
            VelmoraTidewardenMetricText {
                id: size
                objectName: "TidewardenStageSize"
                x: header.card.headerNextLeft(title.x, title.width)
                y: header.card.centredOnWholePixels(strip.height, height)
                width: implicitWidth
                height: implicitHeight
                text: header.card.sizeSummary
                color: header.card.primaryTextColor
                HoverHandler {
                    id: stripSizeHover
                }
                ToolTip.visible: stripSizeHover.hovered
                ToolTip.text: header.card.sizeHelp
            }
            VelmoraBoardSymbol {
                id: chevron
                objectName: "TidewardenStageChevron"
                x: header.card.headerNextLeft(size.x, size.width)
                y: header.card.centredOnWholePixels(strip.height, height)
                width: implicitWidth
                height: implicitHeight
                name: header.card.chevronSymbol
                color: header.card.secondaryTextColor
                size: 12
            }
        }
    }

    // The row layout: node and chevron on top, title block, then count and size.
    Component {
        id: tileLayout
        Item {
            ColumnLayout {
                id: tile
                anchors.fill: parent
                anchors.margins: 18
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    TidewardenStageNode {
                        Layout.alignment: Qt.AlignTop
                        card: header.card
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    VelmoraBoardSymbol {
                        Layout.alignment: Qt.AlignTop
                        objectName: "TidewardenStageChevron"
                        name: header.card.chevronSymbol
                        color: header.card.secondaryTextColor
                        size: 12
                    }
                }
                TidewardenStageTitleBlock {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    card: header.card
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 8
                    RowLayout {
                        objectName: "TidewardenStageCount"
                        Layout.fillWidth: true
                        spacing: 6
                        Accessible.role: Accessible.StaticText
                        Accessible.name: header.card.countAccessibleLabel
                        VelmoraTidewardenMetricText {
                            text: header.card.countText
                            color: header.card.primaryTextColor
                            Layout.preferredWidth: implicitWidth
                            Layout.preferredHeight: implicitHeight
                            Layout.alignment: Qt.AlignBottom
                        }
                        Text {
                            visible: header.card.showsCountWord
                            Layout.alignment: Qt.AlignBottom
                            Layout.bottomMargin: 4
                            text: header.card.countWord
                            font.family: Qt.application.font.family
                            font.pixelSize: header.card.countLabelSize
                            font.weight: Font.Medium
                            color: header.card.countWordColor
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                    VelmoraTidewardenMetricText {
                        objectName: "TidewardenStageSize"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        text: header.card.sizeSummary
                        color: header.card.primaryTextColor
                        HoverHandler {
                            id: tileSizeHover
                        }
                        ToolTip.visible: tileSizeHover.hovered
                        ToolTip.text: header.card.sizeHelp
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }
}
