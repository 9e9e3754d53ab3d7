import QtQuick
import Velmora.Cleanup

// "Nothing is waiting on this surface." for a stage without worktrees.
Text {
    required property VelmoraTidewardenStageCardModel card

    objectName: "TidewardenStageEmpty"
    padding: 18
    text: card.emptyText
    wrapMode: Text.Wrap
    font.family: Qt.application.font.family
    font.pixelSize: 11
    color: card.secondaryTextColor
}
