import QtQuick
import Velmora.Model
import Velmora.Overview

// The overview's cards, each at the frame the page computed (the fixed grid's slot or its place
// in the packed tiling), in the container chrome with the corner radius of its kind. A card shows
// its surface's view at the widget size that fits it, or stays empty while no size fits. Rows of
// the card list are identified by surface: a card moves or changes size in place and is never
// built again for new content.
Item {
    id: grid

    required property VelmoraOverviewPage page
    property QtObject relayModel: null

    Accessible.role: Accessible.Grouping

    Repeater {
        id: cards
        objectName: "VelmoraOverviewCards"
        model: grid.page.cards

        delegate: Item {
            id: cell

            required property int surfaceID
            required property string cardObjectName
            required property url viewUrl
            required property real cardX
            required property real cardY
            required property real cardWidth
            required property real cardHeight
            required property real cornerRadius
            required property bool isPrimary
            required property int family
            required property string accessibleLabel
            required property bool hasWidget

            objectName: cardObjectName
            x: cardX
            y: cardY
            width: cardWidth
            height: cardHeight
            Accessible.role: Accessible.Grouping
            Accessible.name: accessibleLabel

            // Layout changes glide while the window is shown; a hidden window draws nothing.
            Behavior on x {
                enabled: grid.page.animationsEnabled
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }
            Behavior on y {
                enabled: grid.page.animationsEnabled
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }

            VelmoraFixedCardBox {
                anchors.fill: parent
                shape: VelmoraGeometry.roundedRectangle(cell.cornerRadius)
                isPrimary: cell.isPrimary

                Loader {
                    id: surface
                    objectName: "VelmoraOverviewSurface"
                    width: cell.width
                    height: cell.height
                    // Nothing a surface draws reaches past its card.
                    clip: true
                    active: cell.hasWidget
                    Component.onCompleted: setSource(cell.viewUrl, {
                        relayModel: grid.relayModel,
                        surfaceID: cell.surfaceID,
                        family: cell.family
                    })
                }
                Binding {
                    target: surface.item
                    when: surface.item !== null
                    property: "family"
                    value: cell.family
                }
                Binding {
                    target: surface.item
                    when: surface.item !== null
                    property: "relayModel"
                    value: grid.relayModel
                }
            }
        }
    }
}
