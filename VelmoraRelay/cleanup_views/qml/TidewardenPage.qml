import QtQuick
import QtQuick.Controls
import Velmora.ViewKit
import Velmora.Board
import Velmora.Cleanup

// The clean-up page: masthead, the assistant set-up row, hero, the review workstreams, the stage
// cards or the empty state and the recently removed history, in one scrolling column. Everything shown comes from
// the page's model.
Item {
    id: root
    objectName: "VelmoraTidewardenPage"

    required property VelmoraTidewardenPageModel page
    // The canvas under the page; a host that draws the atmosphere behind it turns it off.
    property bool drawsCanvas: true

    Binding {
        target: root.page
        property: "pageHeight"
        value: root.height
    }
    Binding {
        target: root.page
        property: "pageWidth"
        value: root.width
    }
    Binding {
        target: root.page
        property: "isPageVisible"
        value: root.visible && root.Window.window !== null && root.Window.window.visible
    }

    Rectangle {
        anchors.fill: parent
        visible: root.drawsCanvas
        color: VelmoraPalette.canvas
    }

    // The stage lists make their rows once the column has placed them, so that they make only
    // the rows they show.
    VelmoraTidewardenPagePlacement {
        id: placement
        scope: column
    }

    Flickable {
        id: scroller
        objectName: "TidewardenPageScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: scroller.width
            spacing: 0

            // Masthead.
            Item {
                objectName: "VelmoraTidewardenPageHeader"
                width: column.width
                height: root.page.mastheadTopPadding + masthead.implicitHeight + 20
                Row {
                    id: masthead
                    y: root.page.mastheadTopPadding
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    Text {
                        text: root.page.mastheadTitle
                        font.family: Qt.application.font.family
                        font.pixelSize: 44
                        font.weight: Font.Light
                        color: root.page.outlineFillColor
                        style: Text.Outline
                        styleColor: root.page.primaryTextColor
                    }
                    Text {
                        objectName: "TidewardenMastheadSuffix"
                        text: root.page.mastheadSuffix
                        font.family: Qt.application.font.family
                        font.pixelSize: 44
                        font.weight: Font.DemiBold
                        color: root.page.primaryTextColor
                    }
                }
            }

            // Body.
            Column {
                id: body
                x: 28
                width: root.page.bodyWidth
                spacing: 20
                bottomPadding: 32

                TidewardenAssistantSetupRow {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.page.narrowBlockWidth
                    page: root.page
                }

                TidewardenHero {
                    width: body.width
                    page: root.page
                }

                // The review workstreams, made while they are shown.
                Loader {
                    active: root.page.showsReviewWorkstreams
                    visible: active
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.page.narrowBlockWidth
                    sourceComponent: ViduzaReviewWorkstreams {
                        workstreams: root.page.reviewWorkstreams
                    }
                }

                Column {
                    id: stages
                    objectName: "TidewardenStages"
                    visible: root.page.showsStages
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.page.stageBlockWidth

                    // The list layout: the four cards stacked.
                    Loader {
                        id: stageList
                        active: root.page.showsStageList
                        visible: root.page.showsStageList
                        width: parent.width
                        sourceComponent: Column {
                            objectName: "TidewardenStageList"
                            spacing: 12
                            Repeater {
                                model: root.page.stageCards
                                delegate: VelmoraTidewardenStageCard {
                                    required property var modelData
                                    width: parent.width
                                    card: modelData
                                    // Only the rows in the page's viewport are made.
                                    viewportTop: scroller.contentY - body.y - stages.y - stageList.y - y
                                    viewportHeight: scroller.height
                                    viewportPlaced: placement.placed
                                }
                            }
                        }
                    }

                    // The row layout: the blade deck, the open stage's worktrees beside its card and
                    // the other cards pushed out of the deck's bounds.
                    Loader {
                        id: stageDeck
                        active: root.page.showsStageDeck
                        visible: root.page.showsStageDeck
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: root.page.deckWidth
                        height: root.page.deckHeight
                        sourceComponent: Item {
                            objectName: "TidewardenStageDeck"
                            clip: true
                            Repeater {
                                model: root.page.stageCards
                                delegate: VelmoraTidewardenStageCard {
                                    required property var modelData
                                    required property int index
                                    x: root.page.deckPlacements[index].x
                                    y: root.page.deckPlacements[index].y
                                    width: root.page.deckPlacements[index].width
                                    card: modelData
                                    Behavior on x {
                                        enabled: root.page.animatesStageMotion
                                        NumberAnimation { duration: root.page.stageMotionDuration; easing: root.page.stageMotionEasing }
                                    }
                                    Behavior on y {
                                        enabled: root.page.animatesStageMotion
                                        NumberAnimation { duration: root.page.stageMotionDuration; easing: root.page.stageMotionEasing }
                                    }
                                    Behavior on width {
                                        enabled: root.page.animatesStageMotion
                                        NumberAnimation { duration: root.page.stageMotionDuration; easing: root.page.stageMotionEasing }
                                    }
                                }
                            }
                            VelmoraTidewardenStageCard {
                                id: bladePanel
                                visible: root.page.showsBladePanel
                                x: root.page.bladePanelPlacement.x
                                y: root.page.bladePanelPlacement.y
                                width: root.page.bladePanelPlacement.width
                                card: root.page.bladePanelCard
                                viewportTop: scroller.contentY - body.y - stages.y - stageDeck.y - y
                                viewportHeight: scroller.height
                                viewportPlaced: placement.placed
                            }
                            Binding {
                                target: root.page
                                property: "bladePanelContentHeight"
                                value: bladePanel.implicitHeight
                            }
                        }
                    }
                }

                // Empty state, made while it is shown.
                Item {
                    objectName: "TidewardenEmptyState"
                    visible: root.page.showsEmptyState
                    width: body.width
                    height: emptyState.implicitHeight
                    Loader {
                        id: emptyState
                        active: root.page.showsEmptyState
                        width: parent.width
                        sourceComponent: Item {
                            implicitHeight: emptyColumn.implicitHeight + 80
                            VelmoraContainerChrome {
                                anchors.fill: parent
                                shape: VelmoraGeometry.roundedRectangle(24)
                                isPrimary: true
                            }
                            Column {
                                id: emptyColumn
                                anchors.centerIn: parent
                                width: root.page.emptyContentWidth
                                spacing: 12
                                VelmoraBoardSymbol {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    name: "arrow.triangle.branch"
                                    color: root.page.secondaryTextColor
                                    size: 34
                                }
                                Text {
                                    objectName: "TidewardenEmptyStateTitle"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: root.page.emptyTitle
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 20
                                    font.weight: Font.DemiBold
                                    color: root.page.primaryTextColor
                                    wrapMode: Text.Wrap
                                }
                                Text {
                                    objectName: "TidewardenEmptyStateMessage"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: root.page.emptyMessage
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 13
                                    color: root.page.secondaryTextColor
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }

                // The selected group's graph, made while it is shown.
                Item {
                    objectName: "ViduzaRepositoryGraph"
                    visible: root.page.showsRepositoryGraph
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.page.stageBlockWidth
                    height: graphContent.implicitHeight
                    Loader {
                        id: graphContent
                        active: root.page.showsRepositoryGraph
                        width: parent.width
                        sourceComponent: Item {
                            implicitHeight: graphColumn.implicitHeight + 40
                            Rectangle {
                                anchors.fill: parent
                                radius: 20
                                color: root.page.graphFill
                                border.color: root.page.graphStroke
                                border.width: 1
                            }
                            Column {
                                id: graphColumn
                                x: 20
                                y: 20
                                width: parent.width - 40
                                spacing: 8
                                Item {
                                    width: parent.width
                                    height: graphTitle.implicitHeight
                                    Text {
                                        id: graphTitle
                                        text: root.page.repositoryGraphTitle
                                        font.family: Qt.application.font.family
                                        font.pixelSize: 11
                                        font.weight: Font.Bold
                                        font.letterSpacing: 1.4
                                        color: root.page.primaryTextColor
                                    }
                                    Text {
                                        anchors.right: parent.right
                                        text: graph.countText
                                        font.family: Qt.application.font.family
                                        font.pixelSize: 11
                                        color: root.page.graphCountColor
                                    }
                                }
                                ViduzaRepositoryGraph {
                                    id: graph
                                    width: parent.width
                                    height: implicitHeight
                                    repository: root.page.repositoryGraph
                                    Repeater {
                                        model: graph.nodes
                                        delegate: Item {
                                            required property var modelData
                                            x: modelData.x
                                            y: modelData.y
                                            width: modelData.diameter
                                            height: modelData.diameter
                                            Accessible.role: Accessible.Graphic
                                            Accessible.name: modelData.accessibleLabel
                                            HoverHandler { id: nodeHover }
                                            ToolTip.visible: nodeHover.hovered
                                            ToolTip.text: modelData.help
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // The recently removed history, made while it is shown.
                Loader {
                    active: root.page.showsRemovedPanel
                    visible: active
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.page.stageBlockWidth
                    sourceComponent: TidewardenRemovedPanel {
                        page: root.page
                    }
                }
            }
        }
    }

    // The review sheet a workstream row opens, over the page.
    Item {
        objectName: "ViduzaReviewSheetPresentation"
        visible: root.page.showsReviewSheet
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            color: root.page.scrimColor
            // Takes every click meant for the page behind; a click beside the sheet dismisses it.
            MouseArea {
                anchors.fill: parent
                onClicked: root.page.reviewSheet.close()
            }
        }
        Loader {
            active: root.page.showsReviewSheet
            anchors.centerIn: parent
            sourceComponent: ViduzaInventoryReviewSheet {
                width: implicitWidth
                height: implicitHeight
                sheet: root.page.reviewSheet
            }
        }
    }

    TidewardenConfirmationDialog {
        page: root.page
        objectName: "TidewardenClearHistoryConfirmation"
        sheetObjectName: "TidewardenClearHistoryConfirmationSheet"
        anchors.fill: parent
        shown: root.page.isConfirmingClearHistory
        title: root.page.clearHistoryTitle
        message: root.page.clearHistoryMessage
        confirmText: root.page.clearHistoryText
        confirmObjectName: "TidewardenConfirmClearHistory"
        cancelObjectName: "TidewardenCancelClearHistory"
        cancelText: root.page.cancelText
        onConfirmed: root.page.confirmClearHistory()
        onCancelled: root.page.cancelClearHistory()
    }
}
