import QtQuick
import Velmora.Board

// One task card: provider badge, title, status and age, and the buttons its state offers. The face
// draws the still parts in one item; the title and the buttons sit on it. A button hands the card's
// task to the page and changes nothing here.
VelmoraBoardTaskCardFace {
    id: card

    required property VelmoraBoardPageModel page
    required property VelmoraBoardButtonLook buttonLook
    required property string taskId
    required property string cardObjectName
    required property string title
    required property string titleObjectName
    required property var face
    required property var actionButtons

    objectName: cardObjectName
    height: implicitHeight
    card: face
    titleHeight: titleLine.height
    actionsHeight: actionRow.height
    surfaceColor: page.cardBackground
    strokeColor: page.cardStroke
    badgeFillColor: page.badgeFill
    badgeStrokeColor: page.badgeStroke
    secondaryTextColor: page.secondaryTextColor
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenText

    Text {
        id: titleLine
        objectName: card.titleObjectName
        x: 36
        y: 12
        width: card.width - 24 - 15 - 9 - 9 - 9
        text: card.title
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font.family: Qt.application.font.family
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: card.page.primaryTextColor
    }

    // The buttons the card offers, none for a card without actions (the row is then empty).
    VelmoraBoardCardActionRow {
        id: actionRow
        x: 12
        y: card.actionsY
        page: card.page
        look: card.buttonLook
        taskId: card.taskId
        actions: card.actionButtons
    }
}
