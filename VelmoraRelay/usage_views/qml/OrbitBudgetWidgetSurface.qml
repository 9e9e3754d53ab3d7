import QtQuick
import Velmora.UsageViews

// The orbit budget widget: the quota orbit when the displayed usage has quota windows (1, 2 or 4
// rings by widget size), the orbit budget usage surface otherwise.
Item {
    id: host
    objectName: "orbitBudgetWidgetSurface"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0

    VelmoraQuotaViewModel {
        id: quota
        publishedState: host.relayModel?.publishedState ?? null
        orbit: true
        family: host.family
    }

    QuotaOrbitSurface {
        objectName: "orbitBudgetQuotaOrbit"
        anchors.fill: parent
        visible: quota.hasQuotaWindows
        relayModel: host.relayModel
        surfaceID: host.surfaceID
        family: host.family
    }
    UsageHomeWidgetSurface {
        objectName: "orbitBudgetUsageSurface"
        anchors.fill: parent
        visible: !quota.hasQuotaWindows
        relayModel: host.relayModel
        surfaceID: host.surfaceID
        family: host.family
    }
}
