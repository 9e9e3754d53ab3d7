import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The header button of a stage card: node, count, title and summary, size and chevron, as a strip
// in the list layout and as a tile in the row layout. Pressing it asks the page to expand or
// collapse the stage.
Column {
    id: header

    required property VelmoraTidewardenStageCardModel card

    objectName: card.headerObjectName
    enabled: card.headerEnabled
    Accessible.role: Accessible.Button
    Accessible.name: card.headerAccessibleLabel
    Accessible.description: card.headerAccessibleValue

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: header.card.toggle()
    }

    // The list layout: node, count, title block, size and chevron in one strip. Only the shape of
    // the card's layout is made.
    Loader {
        active: header.card.isListLayout
        visible: active
        width: header.width
        height: 82
        sourceComponent: Item {
            RowLayout {
                id: strip
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 66
                spacing: 14

                TidewardenStageNode {
                    card: header.card
                }
                Column {
                    objectName: "TidewardenStageCount"
                    Layout.preferredWidth: 76
                    Accessible.role: Accessible.StaticText
                    Accessible.name: header.card.countAccessibleLabel
                    Text {
                        objectName: "TidewardenStageCountNumber"
                        anchors.right: parent.right
                        text: header.card.countText
                        font.family: Qt.application.font.family
                        font.pixelSize: 42
                        font.weight: Font.ExtraLight
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 29
                        color: header.card.primaryTextColor
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "TidewardenStageCountWord"
                        anchors.right: parent.right
                        visible: header.card.showsCountWord
                        text: header.card.countWord
                        font.family: Qt.application.font.family
                        font.pixelSize: header.card.countLabelSize
                        font.weight: Font.Medium
                        color: header.card.countWordColor
                        Accessible.ignored: true
                    }
                }
                TidewardenStageTitleBlock {
                    Layout.fillWidth: true
                    card: header.card
                }
                VelmoraTidewardenMetricText {
                    objectName: "TidewardenStageSize"
                    text: header.card.sizeSummary
                    color: header.card.primaryTextColor
                    Layout.preferredWidth: implicitWidth
                    Layout.preferredHeight: implicitHeight
                    HoverHandler {
                        id: stripSizeHover
                    }
                    ToolTip.visible: stripSizeHover.hovered
                    ToolTip.text: header.card.sizeHelp
                }
                VelmoraBoardSymbol {
                    objectName: "TidewardenStageChevron"
                    name: header.card.chevronSymbol
                    color: header.card.secondaryTextColor
                    size: 12
                }
            }
        }
    }

    // The row layout: node and chevron on top, title block, then count and size.
    Loader {
        active: header.card.isRowLayout
        visible: active
        width: header.width
        height: header.card.rowBucketSize.height
        sourceComponent: Item {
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
