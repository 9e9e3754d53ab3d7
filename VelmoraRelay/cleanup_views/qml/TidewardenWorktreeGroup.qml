import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup

// A framed group of blade rows: the worktrees before or after the selected one, or all of them.
VelmoraContainerChrome {
    id: group

    required property VelmoraTidewardenStageCardModel card
    required property VelmoraTidewardenWorktreeRowsModel rows

    shape: VelmoraGeometry.roundedRectangle(20)
    isPrimary: true
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: group.width
        topPadding: 10
        bottomPadding: 10
        Repeater {
            model: group.rows
            delegate: Item {
                id: bladeRow
                required property var row
                width: column.width
                implicitHeight: worktreeRow.implicitHeight
                TidewardenWorktreeRow {
                    id: worktreeRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    card: group.card
                    row: bladeRow.row
                }
            }
        }
    }
}
