import QtQuick
import Velmora.Overview

// The overview's cards, each at the frame the page computed (the fixed grid's slot or its place
// in the packed tiling), in the container chrome with the corner radius of its kind. A card shows
// its surface's view at the widget size that fits it, or stays empty while no size fits. Rows of
// the card list are identified by surface: a card moves or changes size in place and is never
// built again for new content. While the page is customised every card carries its controls; the
// grid is the space the card drags measure their positions in.
Item {
    id: grid

    required property VelmoraOverviewPage page
    property QtObject relayModel: null

    // The arrangement an accessibility tool finds under its identifier: the packed tiling or the
    // fixed grid, one container holding the cards.
    Item {
        id: arrangement
        objectName: grid.page.cardsIdentifier
        anchors.fill: parent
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
                required property bool editable
                required property string removeObjectName
                required property string removeLabel
                required property string moveEarlierName
                required property string moveLaterName
                required property bool showsResizeHandle
                required property string resizeObjectName
                required property string resizeLabel
                required property string resizeToolTip
                required property string resizeValue
                required property bool isResizing
                required property bool isDragged
                required property real cardScale
                required property real shadowOpacity
                required property int cardZ
                required property bool opensSettings
                required property string settingsObjectName

                objectName: cardObjectName
                x: cardX
                y: cardY
                width: cardWidth
                height: cardHeight
                scale: cardScale
                z: cardZ
                Accessible.role: Accessible.Grouping
                Accessible.name: accessibleLabel

                // A change of the displayed layout glides while the window is shown; a new width
                // alone puts the cards at their frames at once. A hidden window draws nothing.
                Behavior on x {
                    enabled: grid.page.animatesLayoutChange
                    NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
                }
                Behavior on y {
                    enabled: grid.page.animatesLayoutChange
                    NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
                }
                Behavior on width {
                    enabled: grid.page.animatesLayoutChange
                    NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
                }
                Behavior on height {
                    enabled: grid.page.animatesLayoutChange
                    NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
                }
                Behavior on scale {
                    enabled: grid.page.animationsEnabled
                    NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
                }

                // The dragged card's shadow.
                Rectangle {
                    y: 5
                    width: cell.width
                    height: cell.height
                    radius: cell.cornerRadius
                    color: VelmoraOverviewChrome.dragShadow
                    opacity: cell.shadowOpacity
                    visible: cell.isDragged
                }
                VelmoraOverviewSurfaceCard {
                    id: surfaceCard
                    anchors.fill: parent
                    viewUrl: cell.viewUrl
                    surfaceID: cell.surfaceID
                    family: cell.family
                    hasWidget: cell.hasWidget
                    cornerRadius: cell.cornerRadius
                    isPrimary: cell.isPrimary
                    relayModel: grid.relayModel
                }
                VelmoraOverviewCardControls {
                    anchors.fill: parent
                    page: grid.page
                    container: grid
                    surfaceID: cell.surfaceID
                    editable: cell.editable
                    removeObjectName: cell.removeObjectName
                    removeLabel: cell.removeLabel
                    showsResizeHandle: cell.showsResizeHandle
                    resizeObjectName: cell.resizeObjectName
                    resizeLabel: cell.resizeLabel
                    resizeToolTip: cell.resizeToolTip
                    resizeValue: cell.resizeValue
                    isResizing: cell.isResizing
                    opensSettings: cell.opensSettings
                    settingsObjectName: cell.settingsObjectName
                    moveEarlierName: cell.moveEarlierName
                    moveLaterName: cell.moveLaterName
                    content: surfaceCard
                }
            }
        }
    }
}
