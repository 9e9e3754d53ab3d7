import QtQuick

// A surface's in-app (overview) card: the view the overview draws for it, at the widget size the
// span's fit rules give; empty when none holds or no view is built.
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
            relayModel: card.relayModel,
            surfaceID: card.surfaceID,
            family: card.page.inAppFamily(card.surfaceID, card.span)
        })
    }
}
