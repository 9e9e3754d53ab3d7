import QtQuick
import QtQuick.Controls
import Velmora.ViewKit
import Velmora.Cleanup

// The selected worktree of a stage's worktree list: its row, a divider and its evidence in a
// scroll view, in a panel φ times as wide as the bucket is high.
VelmoraContainerChrome {
    id: panel

    required property VelmoraTidewardenStageCardModel card

    objectName: "TidewardenSelectedWorktree"
    shape: VelmoraGeometry.roundedRectangle(20)
    isPrimary: true
    implicitWidth: card.selectedPanelWidth
    implicitHeight: card.rowBucketSize.height

    Item {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10

        TidewardenWorktreeRow {
            id: selectedRow
            width: parent.width
            card: panel.card
            row: panel.card.selectedRow
        }
        Rectangle {
            id: divider
            anchors.top: selectedRow.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            height: 1
            color: panel.card.dividerColor
        }
        Flickable {
            objectName: "TidewardenSelectedWorktreeContent"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            clip: true
            contentWidth: width
            contentHeight: evidenceColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: evidenceColumn
                width: parent.width
                bottomPadding: 8
                TidewardenEvidenceSection {
                    width: evidenceColumn.width
                    evidence: panel.card.selectedEvidence
                }
            }
        }
    }
}
