import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The chat recency widget: how many chats are tracked and how recently they changed.
// Its view model computes every text, size and colour from the content state at the drawn
// moment; this file lays them out. The host sets the three inputs and sizes it.
Item {
    id: surface
    objectName: "chatRecencyWidget"

    property QtObject relayModel
    // A VelmoraSurfaceID value.
    property int surfaceID: -1
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    property int family: 0
    readonly property alias viewModel: model

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibleName

    VelmoraGlanceWidgetModel {
        id: model
        publishedState: surface.relayModel?.publishedState ?? null
        surfaceID: surface.surfaceID
        family: surface.family
        width: surface.width
        height: surface.height
        margins: surface.VelmoraEnvironment.widgetMargins
        timelineActive: surface.visible && surface.Window.window !== null && surface.Window.window.visible
    }

    // Built once the surface is one these views draw.
    Loader {
        anchors.fill: parent
        active: model.hasView
        sourceComponent: VelmoraSummaryWidgetLayout {
            view: model.view
            fontFamily: model.fontFamily
        }
    }
}
