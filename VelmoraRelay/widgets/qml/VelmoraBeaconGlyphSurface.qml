import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The beacon widget: the six task beacons in one large ring, centred, at three quarters of the
// shorter side. One accessibility element that speaks the activity summary.
Item {
    id: surface
    objectName: "beaconGlyphWidget"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias viewModel: model

    Accessible.role: Accessible.Graphic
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

    Loader {
        anchors.fill: parent
        active: model.hasView
        sourceComponent: Item {
            VelmoraHomeBeaconRing {
                objectName: "beaconGlyphRing"
                anchors.centerIn: parent
                diameter: model.view.ringDiameter
                dots: model.view.dots
            }
        }
    }
}
