import QtQuick
import Velmora.ViewKit

// One card's content: the surface's view at the widget size that fits the card, inside the
// container chrome with the corner radius of its kind, clipped to the card. No size fits: the
// card stays empty.
VelmoraFixedCardBox {
    id: card

    required property url viewUrl
    required property int surfaceID
    required property int family
    required property bool hasWidget
    required property real cornerRadius
    property QtObject relayModel: null

    shape: VelmoraGeometry.roundedRectangle(card.cornerRadius)

    Loader {
        id: surface
        objectName: "VelmoraOverviewSurface"
        width: card.width
        height: card.height
        // Nothing a surface draws reaches past its card: a surface larger than the card is cut at
        // its edge, one that fits needs no clip (which would keep its nodes from the batches of
        // the other cards).
        clip: VelmoraGeometry.reachesPast(surface.childrenRect, surface.width, surface.height)
        active: card.hasWidget
        Component.onCompleted: setSource(card.viewUrl, {
            relayModel: card.relayModel,
            surfaceID: card.surfaceID,
            family: card.family
        })
    }
    Binding {
        target: surface.item
        when: surface.item !== null
        property: "family"
        value: card.family
    }
    Binding {
        target: surface.item
        when: surface.item !== null
        property: "relayModel"
        value: card.relayModel
    }
}
