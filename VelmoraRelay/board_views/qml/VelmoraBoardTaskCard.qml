import QtQuick
import Velmora.Board

// One task card: provider badge, title, status and age, and the buttons its state offers. The face
// draws the still parts in one item; the buttons sit on it. The title is drawn in `titleLayer`, an
// item above the cards in the card's parent's coordinates: a list puts the titles of all its cards
// there, one after the other, so that the renderer draws them together instead of once per card
// (each card's face would otherwise lie between two titles). The card is said with its title; the
// title itself is not said again. A button hands the card's task to the page and changes nothing
// here.
VelmoraBoardTaskCardFace {
    id: card

    required property VelmoraBoardPageModel page
    required property VelmoraBoardButtonLook buttonLook
    required property string taskId
    required property string cardObjectName
    required title
    required property string titleObjectName
    required property var face
    required property var actionButtons
    // Where the title is drawn; by default the card's own parent, just above the card.
    property Item titleLayer: parent
    // Whether the list keeps the card for re-use. The list then culls the card instead of hiding
    // it, which the title, drawn elsewhere, does not follow: the title is hidden instead.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    objectName: cardObjectName
    height: implicitHeight
    card: face
    titleHeight: titleLine.height
    actionsHeight: actionRow.height
    surfaceColor: page.cardBackground
    // Drawn onto the lane's inside when it is known (the page's plain background).
    backdrop: page.cardBackdrop
    strokeColor: page.cardStroke
    badgeFillColor: page.badgeFill
    badgeStrokeColor: page.badgeStroke
    secondaryTextColor: page.secondaryTextColor
    Accessible.role: Accessible.StaticText
    Accessible.name: spokenText

    Text {
        id: titleLine
        objectName: card.titleObjectName
        parent: card.titleLayer
        // Shown with the card; a card its list lets go is taken off its parent first (and is then
        // visible on its own) and deleted later: its title goes at once.
        visible: card.visible && card.parent !== null && !card.pooled
        x: card.x + 36
        y: card.y + 12
        width: card.width - 24 - 15 - 9 - 9 - 9
        text: card.title
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font.family: Qt.application.font.family
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: card.page.primaryTextColor
        Accessible.ignored: true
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
