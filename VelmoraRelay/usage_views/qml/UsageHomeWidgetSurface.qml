import QtQuick
import Velmora.Model
import Velmora.Widgets

// A usage surface in a home widget: padded by the widget margins, with every widget header inside
// scaled from the size's header point size.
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

        UsageSurface {
            id: surface
            anchors.fill: parent
            relayModel: host.relayModel
            surfaceID: host.surfaceID
            family: host.family
        }
    }
}
