import QtQuick
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// One worktree of a stage card: the category button and the row button with title, status line,
// size and chevron. The row layout wraps its texts; the list layout is one strip. Only the shape
// of the card's layout is made.
Column {
    id: root

    required property VelmoraTidewardenStageCardModel card
    // The row's fields: a list delegate's `model` (the rows model's roles) or the card's
    // `selectedRow`.
    required property var row

    // The row layout: a tile that grows with its wrapped texts.
    Loader {
        active: root.card.isRowLayout
        visible: active
        width: root.width
        sourceComponent: Item {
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
    Loader {
        active: root.card.isListLayout
        visible: active
        width: root.width
        height: root.row.height
        sourceComponent: Item {
            Item {
                id: categoryColumn
                width: 43
                height: parent.height
                TidewardenCategoryMenu {
                    x: 2.5
                    anchors.verticalCenter: parent.verticalCenter
                    card: root.card
                    row: root.row
                }
            }
            Item {
                objectName: root.row.stripObjectName
                anchors.left: categoryColumn.right
                anchors.right: parent.right
                anchors.rightMargin: 14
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
                // each is centred on whole pixels.
                Column {
                    id: texts
                    width: root.card.stripTextWidth(parent.width, sizeText.width, chevron.width)
                    y: root.card.centredOnWholePixels(parent.height, height)
                    spacing: 2
                    Text {
                        objectName: root.row.titleObjectName
                        width: parent.width
                        text: root.row.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Qt.application.font.family
                        font.pixelSize: root.row.titleSize
                        font.weight: Font.DemiBold
                        color: root.card.primaryTextColor
                    }
                    Text {
                        objectName: root.row.statusObjectName
                        width: parent.width
                        visible: root.row.showsStatusLine
                        text: root.row.statusLine
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Qt.application.font.family
                        font.pixelSize: 12
                        color: root.card.secondaryTextColor
                    }
                }
                Text {
                    id: sizeText
                    objectName: root.row.sizeObjectName
                    anchors.left: texts.right
                    anchors.leftMargin: 11
                    y: root.card.centredOnWholePixels(parent.height, height)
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
                    anchors.left: sizeText.right
                    anchors.leftMargin: 11
                    y: root.card.centredOnWholePixels(parent.height, height)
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
