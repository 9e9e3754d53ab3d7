import QtQuick
import Velmora.Widgets

// The recent tasks surface inside an overview card: the widget's view with the overview's row
// limits.
Item {
    id: host
    objectName: "taskListOverviewSurface"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias surface: surface

    VelmoraWidgetEnvironment.recentTasksPresentation: "overview"

    TaskListWidgetSurface {
        id: surface
        anchors.fill: parent
        relayModel: host.relayModel
        surfaceID: host.surfaceID
        family: host.family
    }
}
