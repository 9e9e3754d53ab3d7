import QtQuick
import Velmora.Widgets
import Velmora.ResetViews

// The race to reset in a home widget or an overview card: inside the widget margins.
Item {
    id: host
    objectName: "raceToResetWidget"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 2

    VelmoraWidgetPadding {
        anchors.fill: parent

        VelmoraRaceToResetView {
            anchors.fill: parent
            relayModel: host.relayModel
            surfaceID: host.surfaceID
            family: host.family
        }
    }
}
