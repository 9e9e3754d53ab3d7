import QtQuick
import QtQuick.Controls
import Velmora.ViewKit
import Velmora.Board
import Velmora.Cleanup

// One stage bucket of the clean-up page: the header button with the copy control and, while
// expanded, the stage's worktrees with the selected one's evidence; or, as the panel beside the
// blade deck, only the stage's worktree list. Everything shown comes from the card's model.
Item {
    id: root

    required property VelmoraTidewardenStageCardModel card
    // The stretch of the card on screen, from the card's top: the worktree lists make only the
    // rows in it. Without a viewport (a negative height) every row is made.
    property real viewportTop: 0
    property real viewportHeight: -1
    // Whether the card stands where its page places it: until then the lists make no rows, since
    // the stretch they would make is not the one they show.
    property bool viewportPlaced: true

    objectName: card.cardObjectName
    implicitHeight: presentation.height

    // The card of the standard and blade summary presentations, or the worktree list beside the
    // blade deck: only the one the card's presentation shows is made.
    Loader {
        id: presentation
        width: root.width
        sourceComponent: root.card.showsBladeList ? bladeList : cardChrome
    }

    Component {
        id: cardChrome
        VelmoraContainerChrome {
            id: chrome
            width: root.width
            implicitHeight: content.implicitHeight
            shape: VelmoraGeometry.roundedRectangle(20)
            isPrimary: true
            visibleTop: root.viewportTop - presentation.y
            visibleHeight: root.viewportHeight

            Column {
                id: content
                width: chrome.width

                TidewardenStageHeader {
                    width: content.width
                    card: root.card
                }
                // Made only while the card lists its worktrees, so that a summary card never holds
                // hidden twins of the rows the panel beside the deck shows. Around a selected
                // worktree the list is split: the rows before it, its row with its evidence, the
                // rows after it.
                Loader {
                    id: expandedList
                    active: root.card.showsExpandedList
                    visible: root.card.showsExpandedList
                    width: content.width
                    sourceComponent: Column {
                        id: expandedColumn
                        objectName: "TidewardenStageExpandedList"
                        width: content.width
                        bottomPadding: 10

                        TidewardenEmptyText {
                            visible: root.card.showsEmptyText
                            width: parent.width
                            card: root.card
                        }
                        Loader {
                            id: rowsLoader
                            width: content.width
                            sourceComponent: root.card.hasSelectedWorktree ? splitRows : allRows
                            // The distance from the page's viewport top to the lists' top.
                            readonly property real listsViewportTop: root.viewportTop - presentation.y - content.y
                                                                     - expandedList.y - expandedColumn.y - rowsLoader.y
                        }
                        Component {
                            id: allRows
                            TidewardenWorktreeList {
                                width: content.width
                                card: root.card
                                rows: root.card.rows
                                delegate: expandedRow
                                viewportTop: rowsLoader.listsViewportTop
                                viewportHeight: root.viewportHeight
                                viewportPlaced: root.viewportPlaced
                            }
                        }
                        Component {
                            id: splitRows
                            Column {
                                width: content.width
                                TidewardenWorktreeList {
                                    id: rowsBefore
                                    width: content.width
                                    card: root.card
                                    rows: root.card.rowsBeforeSelection
                                    delegate: expandedRow
                                    viewportTop: rowsLoader.listsViewportTop - rowsBefore.y
                                    viewportHeight: root.viewportHeight
                                    viewportPlaced: root.viewportPlaced
                                }
                                Item {
                                    id: selectedItem
                                    objectName: "TidewardenSelectedWorktree"
                                    width: content.width
                                    implicitHeight: selectedColumn.implicitHeight
                                    height: implicitHeight

                                    Rectangle {
                                        anchors.fill: selectedColumn
                                        radius: 10
                                        color: root.card.selectedRow.itemFill
                                        border.width: 1
                                        border.color: root.card.selectedRow.itemStroke
                                    }
                                    Column {
                                        id: selectedColumn
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.leftMargin: 10
                                        anchors.rightMargin: 10
                                        TidewardenWorktreeRow {
                                            width: selectedColumn.width
                                            card: root.card
                                            row: root.card.selectedRow
                                        }
                                        Item {
                                            width: selectedColumn.width
                                            height: 1
                                            Rectangle {
                                                anchors.fill: parent
                                                anchors.leftMargin: 14
                                                anchors.rightMargin: 14
                                                color: root.card.dividerColor
                                            }
                                        }
                                        Column {
                                            width: selectedColumn.width
                                            bottomPadding: 8
                                            TidewardenEvidenceSection {
                                                width: selectedColumn.width
                                                evidence: root.card.selectedEvidence
                                            }
                                        }
                                    }
                                }
                                TidewardenWorktreeList {
                                    id: rowsAfter
                                    width: content.width
                                    card: root.card
                                    rows: root.card.rowsAfterSelection
                                    delegate: expandedRow
                                    viewportTop: rowsLoader.listsViewportTop - rowsAfter.y
                                    viewportHeight: root.viewportHeight
                                    viewportPlaced: root.viewportPlaced
                                }
                            }
                        }
                    }
                }
            }

            HoverHandler {
                onHoveredChanged: root.card.isHoveringBucket = hovered
            }
        }
    }

    // The worktree list beside the blade deck.
    Component {
        id: bladeList
        Column {
            id: bladeColumn
            objectName: "TidewardenStageBladeList"
            width: root.width
            spacing: 10

            VelmoraContainerChrome {
                visible: root.card.showsEmptyText
                width: parent.width
                implicitHeight: bladeEmpty.implicitHeight
                shape: VelmoraGeometry.roundedRectangle(20)
                isPrimary: true
                TidewardenEmptyText {
                    id: bladeEmpty
                    width: parent.width
                    card: root.card
                }
            }
            TidewardenWorktreeGroup {
                id: groupAll
                objectName: "TidewardenWorktrees"
                visible: root.card.showsAllWorktreesGroup
                width: parent.width
                card: root.card
                rows: root.card.rows
                viewportTop: root.viewportTop - presentation.y - bladeColumn.y - groupAll.y
                viewportHeight: root.viewportHeight
                viewportPlaced: root.viewportPlaced
            }
            TidewardenWorktreeGroup {
                id: groupBefore
                objectName: "TidewardenWorktreesBeforeSelection"
                visible: root.card.rowsBeforeSelection.count > 0
                width: parent.width
                card: root.card
                rows: root.card.rowsBeforeSelection
                viewportTop: root.viewportTop - presentation.y - bladeColumn.y - groupBefore.y
                viewportHeight: root.viewportHeight
                viewportPlaced: root.viewportPlaced
            }
            Loader {
                active: root.card.hasSelectedWorktree
                visible: root.card.hasSelectedWorktree
                sourceComponent: TidewardenSelectedWorktreePanel {
                    card: root.card
                }
            }
            TidewardenWorktreeGroup {
                id: groupAfter
                objectName: "TidewardenWorktreesAfterSelection"
                visible: root.card.rowsAfterSelection.count > 0
                width: parent.width
                card: root.card
                rows: root.card.rowsAfterSelection
                viewportTop: root.viewportTop - presentation.y - bladeColumn.y - groupAfter.y
                viewportHeight: root.viewportHeight
                viewportPlaced: root.viewportPlaced
            }
        }
    }

    // One row of the expanded list that is not the selected one, its fields the roles of the rows
    // model (`model.title`, ...). Its height comes from the model,
    // not from its laid-out content, so that the list knows it as the row is made: a list view
    // fills its height with rows, and rows whose height is not known yet fill none of it.
    Component {
        id: expandedRow
        // The row's backing is the delegate itself, 10 in from the card's edges (a vertical list
        // view places its delegates' tops only).
        Rectangle {
            id: item
            required property var model
            x: 10
            width: root.width - 20
            height: item.model.height
            radius: 10
            color: item.model.itemFill
            border.width: 1
            border.color: item.model.itemStroke

            TidewardenWorktreeRow {
                width: item.width
                card: root.card
                row: item.model
            }
        }
    }

    // The copy control, shown while the pointer is over the card and after a copy.
    Item {
        objectName: root.card.copyObjectName
        visible: root.card.showsCopyControl
        enabled: root.card.headerEnabled
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: root.card.copyTopPadding
        anchors.rightMargin: root.card.copyTrailingPadding
        width: 26
        height: 26
        opacity: root.card.copyOpacity
        Behavior on opacity {
            NumberAnimation {
                duration: 150
                easing.type: Easing.InOutQuad
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: root.card.copyAccessibleLabel

        VelmoraBoardSymbol {
            anchors.centerIn: parent
            name: root.card.copySymbol
            color: root.card.secondaryTextColor
            size: 12
        }
        HoverHandler {
            id: copyHover
        }
        ToolTip.visible: copyHover.hovered
        ToolTip.text: root.card.copyHelp
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: root.card.copyBucket()
        }
    }
}
