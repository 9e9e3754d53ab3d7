import QtQuick
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// One worktree of a stage card: the category button and the row button with title, status line,
// size and chevron. The row layout wraps its texts; the list layout is one strip. Only the card's
// layout is made.
Loader {
    id: root

    required property VelmoraTidewardenStageCardModel card
    // The row's fields: a list delegate's `model` (the rows model's roles) or the card's
    // `selectedRow`.
    required property var row

    sourceComponent: root.card.isRowLayout ? tileLayout : stripLayout

    // The row layout: a tile that grows with its wrapped texts.
    Component {
        id: tileLayout
        Item {
            implicitHeight: tile.implicitHeight
            RowLayout {
                id: tile
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 2
                anchors.rightMargin: 12
                spacing: 0
                TidewardenCategoryMenu {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 10
                    card: root.card
                    row: root.row
                }
                ColumnLayout {
                    objectName: root.row.tileObjectName
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10
                    Layout.minimumHeight: 62
                    spacing: 6
                    Accessible.role: Accessible.Button
                    Accessible.name: root.row.title
                    Accessible.description: root.row.accessibleValue
                    TapHandler {
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: root.card.select(root.row.worktreeID)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.row.title
                        wrapMode: Text.Wrap
                        maximumLineCount: root.row.titleMaximumLines
                        elide: Text.ElideRight
                        font.family: Qt.application.font.family
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: root.card.primaryTextColor
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: root.row.showsStatusLine
                        text: root.row.statusLine
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: Qt.application.font.family
                        font.pixelSize: 12
                        color: root.card.secondaryTextColor
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            text: root.row.sizeText
                            font.family: Qt.application.font.family
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: root.card.secondaryTextColor
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        VelmoraBoardSymbol {
                            name: root.row.chevronSymbol
                            color: root.card.secondaryTextColor
                            size: 11
                        }
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }
    }

    // The list layout: a strip of fixed height.
    Component {
        id: stripLayout
        Item {
            height: root.row.height
            TidewardenCategoryMenu {
                x: 2.5
                anchors.verticalCenter: parent.verticalCenter
                card: root.card
                row: root.row
            }
            Item {
                id: strip
                objectName: root.row.stripObjectName
                x: 43
                width: parent.width - 43 - 14
                height: parent.height
                Accessible.role: Accessible.Button
                Accessible.name: root.row.title
                Accessible.description: root.row.accessibleValue
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: root.card.select(root.row.worktreeID)
                }
                // Placed without layouts, as a row layout would place them: the texts fill what
                // the size (in a slot at least 72 wide) and the chevron leave, on whole pixels, and
                // each is centred on whole pixels; the title and status line are centred as one.
                Text {
                    id: titleText
                    objectName: root.row.titleObjectName
                    width: root.card.stripTextWidth(strip.width, sizeText.width, chevron.width)
                    y: root.card.stripTitleTop(strip.height, height, statusText.height, root.row.showsStatusLine)
                    text: root.row.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Qt.application.font.family
                    font.pixelSize: root.row.titleSize
                    font.weight: Font.DemiBold
                    color: root.card.primaryTextColor
                }
                Text {
                    id: statusText
                    objectName: root.row.statusObjectName
                    width: titleText.width
                    y: root.card.stripStatusTop(strip.height, titleText.height, height)
                    visible: root.row.showsStatusLine
                    text: root.row.statusLine
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: root.card.secondaryTextColor
                }
                Text {
                    id: sizeText
                    objectName: root.row.sizeObjectName
                    x: titleText.width + 11
                    y: root.card.centredOnWholePixels(strip.height, height)
                    width: root.card.sizeSlotWidth(implicitWidth)
                    horizontalAlignment: Text.AlignRight
                    text: root.row.sizeText
                    font.family: Qt.application.font.family
                    font.pixelSize: root.row.sizeTextSize
                    font.weight: Font.Medium
                    color: root.card.secondaryTextColor
                }
                VelmoraBoardSymbol {
                    id: chevron
                    objectName: root.row.chevronObjectName
                    x: sizeText.x + sizeText.width + 11
                    y: root.card.centredOnWholePixels(strip.height, height)
                    width: implicitWidth
                    height: implicitHeight
                    name: root.row.chevronSymbol
                    color: root.card.secondaryTextColor
                    size: 11
                }
            }
        }
    }
}
