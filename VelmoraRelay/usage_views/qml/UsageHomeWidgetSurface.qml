import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// A usage surface in a home widget: padded by the widget margins, with every widget header inside
// scaled from the size's header point size. The small orbit budget widget draws the small orbit
// surface over its whole area instead while its usage can be drawn.
Item {
    id: host
    objectName: "usageHomeWidgetSurface"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias surface: surface

    VelmoraEnvironment.widgetHeaderPointSize: surface.viewModel.hostFrame.headerPointSize

    VelmoraWidgetPadding {
        anchors.fill: parent
        opacity: surface.viewModel.hostFrame.paddedSurfaceOpacity

        UsageSurface {
            id: surface
            anchors.fill: parent
            relayModel: host.relayModel
            surfaceID: host.surfaceID
            family: host.family
        }
    }

    Loader {
        objectName: "usageSmallOrbit"
        anchors.fill: parent
        active: surface.viewModel.showsSmallOrbit
        sourceComponent: OrbitBudgetSmallSurface {
            snapshot: surface.viewModel.drawnSnapshot
            nowEpochSeconds: surface.viewModel.drawingEpochSeconds
            fontFamily: surface.viewModel.fontFamily
            Accessible.role: Accessible.Grouping
            Accessible.name: surface.viewModel.accessibilitySummary
        }
    }
}
