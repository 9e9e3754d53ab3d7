import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup

// A framed group of blade rows: the worktrees before or after the selected one, or all of them.
VelmoraContainerChrome {
    id: group

    required property VelmoraTidewardenStageCardModel card
    required property VelmoraTidewardenWorktreeRowsModel rows
    // The stretch of the group on screen, from its top; without a viewport every row is made.
    property real viewportTop: 0
    property real viewportHeight: -1
    // Until the group stands where its page places it, no rows are made (see the stage card).
    property bool viewportPlaced: true

    shape: VelmoraGeometry.roundedRectangle(20)
    isPrimary: true
    visibleTop: group.viewportTop
    visibleHeight: group.viewportHeight
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: group.width
        topPadding: 10
        bottomPadding: 10
        TidewardenWorktreeList {
            id: list
            width: column.width
            card: group.card
            rows: group.rows
            viewportTop: group.viewportTop - column.topPadding
            viewportHeight: group.viewportHeight
            viewportPlaced: group.viewportPlaced
            delegate: Item {
                id: bladeRow
                required property var model
                width: column.width
                // From the model, known as the row is made (see the stage card's rows).
                height: bladeRow.model.height
                TidewardenWorktreeRow {
                    id: worktreeRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    card: group.card
                    row: bladeRow.model
                }
            }
        }
    }
}
