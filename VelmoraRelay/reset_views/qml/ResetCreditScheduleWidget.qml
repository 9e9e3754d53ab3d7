import QtQuick
import Velmora.Widgets
import Velmora.ResetViews

// The credit expiry schedule in a home widget or an overview card: inside the widget margins.
Item {
    id: host
    objectName: "resetCreditScheduleWidget"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 2

    VelmoraWidgetPadding {
        anchors.fill: parent

        ResetCreditScheduleSurface {
            anchors.fill: parent
            relayModel: host.relayModel
            surfaceID: host.surfaceID
            family: host.family
        }
    }
}
