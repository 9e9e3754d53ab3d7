import QtQuick

// A surface's in-app (overview) card: the view the overview draws for it, at the widget size the
// span's fit rules give; empty when none holds or no view is built. The view follows the card's
// relay model, which the window gives later or changes with the computer it shows.
Item {
    id: card

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string span

    Loader {
        objectName: "inAppCardView"
        anchors.fill: parent
        clip: true
        active: card.page.hasInAppCard(card.surfaceID, card.span)
        Component.onCompleted: setSource(card.page.inAppViewURL(card.surfaceID), {
            relayModel: Qt.binding(() => card.relayModel),
            surfaceID: Qt.binding(() => card.surfaceID),
            family: Qt.binding(() => card.page.inAppFamily(card.surfaceID, card.span))
        })
    }
}
