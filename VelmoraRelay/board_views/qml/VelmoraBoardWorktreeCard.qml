import QtQuick
import Velmora.Board

// One worktree card: folder name, repository, branch, size and the badges it does not share with
// its column; cards outside a column also say how they were classified.
Rectangle {
    id: card

    required property VelmoraBoardPageModel page
    required property string worktreeId
    required property string cardObjectName
    required property string name
    required property string repository
    required property string branch
    required property string sizeText
    required property string badges
    required property string evidenceNote
    required property bool showsBranch
    required property bool showsBadges
    required property bool showsEvidenceNote
    required property var objectNames

    objectName: cardObjectName
    height: card.page.cardHeightFor(body.height + 24, card.page.cardHeight)
    radius: 14
    color: page.cardBackground
    border.width: 1
    border.color: page.cardStroke
    clip: true

    Column {
        id: body
        x: 12
        y: 12
        width: card.width - 24
        spacing: 6

        Item {
            width: parent.width
            height: nameText.height
            Text {
                id: nameText
                objectName: card.objectNames.name
                width: parent.width - sizeLabel.width - 8
                text: card.name
                elide: Text.ElideRight
                font.family: Qt.application.font.family
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: card.page.primaryTextColor
            }
            Text {
                id: sizeLabel
                objectName: card.objectNames.size
                anchors.right: parent.right
                text: card.sizeText
                font.family: Qt.application.font.family
                font.pixelSize: 12
                font.weight: Font.Medium
                color: card.page.secondaryTextColor
            }
        }
        Text {
            width: parent.width
            text: card.repository
            elide: Text.ElideRight
            font.family: Qt.application.font.family
            font.pixelSize: 12
            color: card.page.secondaryTextColor
        }
        Text {
            objectName: card.objectNames.branch
            visible: card.showsBranch
            width: parent.width
            text: card.branch
            elide: Text.ElideMiddle
            font.family: Qt.application.font.family
            font.pixelSize: 12
            color: card.page.secondaryTextColor
        }
        Text {
            width: parent.width
            visible: card.showsBadges
            text: card.badges
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: card.page.attentionColor
        }
        Text {
            width: parent.width
            visible: card.showsEvidenceNote
            text: card.evidenceNote
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: 11
            color: card.page.secondaryTextColor
        }
    }
}
