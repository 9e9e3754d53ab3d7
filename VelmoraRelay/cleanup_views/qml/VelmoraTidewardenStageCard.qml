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

    objectName: card.cardObjectName
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        width: root.width

        // The card of the standard and blade summary presentations.
        VelmoraContainerChrome {
            id: chrome
            visible: root.card.showsHeader
            width: stack.width
            implicitHeight: content.implicitHeight
            shape: VelmoraGeometry.roundedRectangle(20)
            isPrimary: true

            Column {
                id: content
                width: chrome.width

                TidewardenStageHeader {
                    width: content.width
                    card: root.card
                }
                // Made only while the card lists its worktrees, so that a summary card never holds
                // hidden twins of the rows the panel beside the deck shows.
                Loader {
                    active: root.card.showsExpandedList
                    visible: root.card.showsExpandedList
                    width: content.width
                    sourceComponent: Column {
                        objectName: "TidewardenStageExpandedList"
                        width: content.width
                        bottomPadding: 10

                        TidewardenEmptyText {
                            visible: root.card.showsEmptyText
                            width: parent.width
                            card: root.card
                        }
                        Repeater {
                            model: root.card.rows
                            delegate: Item {
                                id: item
                                required property var row
                                width: content.width
                                implicitHeight: itemColumn.implicitHeight

                                Rectangle {
                                    anchors.fill: itemColumn
                                    radius: 10
                                    color: item.row.itemFill
                                    border.width: 1
                                    border.color: item.row.itemStroke
                                }
                                Column {
                                    id: itemColumn
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 10
                                    TidewardenWorktreeRow {
                                        width: itemColumn.width
                                        card: root.card
                                        row: item.row
                                    }
                                    Item {
                                        visible: item.row.isSelected
                                        width: itemColumn.width
                                        height: 1
                                        Rectangle {
                                            anchors.fill: parent
                                            anchors.leftMargin: 14
                                            anchors.rightMargin: 14
                                            color: root.card.dividerColor
                                        }
                                    }
                                    Loader {
                                        active: item.row.isSelected
                                        visible: item.row.isSelected
                                        width: itemColumn.width
                                        sourceComponent: Column {
                                            bottomPadding: 8
                                            TidewardenEvidenceSection {
                                                width: itemColumn.width
                                                evidence: root.card.selectedEvidence
                                            }
                                        }
                                    }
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

        // The worktree list beside the blade deck, made only in that presentation.
        Loader {
            active: root.card.showsBladeList
            visible: root.card.showsBladeList
            width: stack.width
            sourceComponent: Column {
                objectName: "TidewardenStageBladeList"
                width: stack.width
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
                    objectName: "TidewardenWorktrees"
                    visible: root.card.showsAllWorktreesGroup
                    width: parent.width
                    card: root.card
                    rows: root.card.rows
                }
                TidewardenWorktreeGroup {
                    objectName: "TidewardenWorktreesBeforeSelection"
                    visible: root.card.rowsBeforeSelection.count > 0
                    width: parent.width
                    card: root.card
                    rows: root.card.rowsBeforeSelection
                }
                Loader {
                    active: root.card.hasSelectedWorktree
                    visible: root.card.hasSelectedWorktree
                    sourceComponent: TidewardenSelectedWorktreePanel {
                        card: root.card
                    }
                }
                TidewardenWorktreeGroup {
                    objectName: "TidewardenWorktreesAfterSelection"
                    visible: root.card.rowsAfterSelection.count > 0
                    width: parent.width
                    card: root.card
                    rows: root.card.rowsAfterSelection
                }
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
