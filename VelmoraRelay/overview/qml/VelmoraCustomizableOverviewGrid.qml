import QtQuick

// The packed tiling: one card view per row of a card list, each placing itself at the frame the
// page packed it into, in one container that an accessibility tool finds as a whole. What a card
// shows is the delegate's; the frames are the page model's.
Item {
    id: grid

    property alias model: cards.model
    property alias delegate: cards.delegate

    objectName: "VelmoraCustomizableOverviewGrid"
    Accessible.role: Accessible.Grouping

    Repeater {
        id: cards
    }
}
