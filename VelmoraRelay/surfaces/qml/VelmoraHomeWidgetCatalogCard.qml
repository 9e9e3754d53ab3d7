import QtQuick
import Velmora.Widgets

// One widget size of a surface in the gallery: the size's title above the surface drawn as the
// widget host draws it, on its canvas (scrolling sideways when the canvas is wider than the tile).
Rectangle {
    id: tile

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID
    property string size

    objectName: tile.page.itemName("HomeWidgetCatalog", tile.rawID, tile.size)
    implicitHeight: column.implicitHeight + 24
    radius: 18
    color: tile.page.tileFill
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: tile.page.sizeTitle(tile.size)

    // The reset guidance tile with Codex selected opens the reset planner from anywhere on it,
    // with the plan of the surface it draws; every other tile leaves taps to what it draws.
    readonly property bool opensResetPlanner: tile.page.opensResetPlanner(tile.surfaceID, tile.page.selectedProviderRawValue)
    function openResetPlanner() {
        let drawn = surface.view.item
        // A surface the canonical summary draws sits inside it.
        if (drawn && drawn.content !== undefined && drawn.content.item)
            drawn = drawn.content.item
        if (drawn && typeof drawn.openResetPlanner === "function")
            drawn.openResetPlanner()
    }

    Column {
        id: column
        x: 12
        y: 12
        width: tile.width - 24
        spacing: 10

        Text {
            objectName: "sizeTileTitle"
            text: tile.page.sizeTitle(tile.size)
            color: tile.page.secondaryColor
            font.family: tile.page.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        VelmoraHomeWidgetCatalogPreview {
            width: column.width
            canvasWidth: tile.page.canvasWidth(tile.size)
            canvasHeight: tile.page.canvasHeight(tile.size)
            cornerRadius: tile.page.canvasRadius(tile.size)
            outline: tile.page.canvasOutline
            fill: tile.page.widgetBackground
            clearColor: tile.page.clearColor

            VelmoraHomeWidgetSurface {
                id: surface
                anchors.fill: parent
                relayModel: tile.relayModel
                surfaceID: tile.surfaceID
                family: tile.page.sizeFamily(tile.size)
            }
        }
    }

    Item {
        objectName: "resetPlannerAction"
        anchors.fill: parent
        visible: tile.opensResetPlanner
        Accessible.role: Accessible.Button
        Accessible.name: tile.page.openResetPlannerLabel
        Accessible.onPressAction: tile.openResetPlanner()

        // A tap on what the surface draws is the surface's own; the rest of the tile asks it.
        TapHandler {
            onTapped: (eventPoint) => {
                if (!surface.contains(surface.mapFromItem(null, eventPoint.scenePosition)))
                    tile.openResetPlanner()
            }
        }
    }
}
