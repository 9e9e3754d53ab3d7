import QtQuick
import Velmora.Cleanup

// The stage title over its summary.
Column {
    id: block

    required property VelmoraTidewardenStageCardModel card

    spacing: 3

    Text {
        objectName: "TidewardenStageTitle"
        width: block.width
        text: block.card.title
        wrapMode: Text.Wrap
        maximumLineCount: block.card.titleMaximumLines
        elide: Text.ElideRight
        font.family: Qt.application.font.family
        font.pixelSize: block.card.titleSize
        font.weight: Font.Bold
        font.letterSpacing: 1.2
        color: block.card.titleColor
    }
    Text {
        objectName: "TidewardenStageSummary"
        width: block.width
        text: block.card.summary
        wrapMode: Text.Wrap
        maximumLineCount: block.card.summaryMaximumLines
        elide: Text.ElideRight
        font.family: Qt.application.font.family
        font.pixelSize: block.card.summarySize
        color: block.card.secondaryTextColor
    }
}
