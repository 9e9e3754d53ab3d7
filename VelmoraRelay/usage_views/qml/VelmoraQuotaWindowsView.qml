import QtQuick
import Velmora.UsageViews

// A provider's quota windows as a list: the full form shows up to `maximumVisible` rows with their
// reset and expiry times; the compact form drops those and keeps labels to one line.
Item {
    id: view
    objectName: "quotaWindowsView"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    property int maximumVisible: 12
    property bool compact: false
    readonly property alias viewModel: quota

    implicitHeight: list.implicitHeight

    VelmoraQuotaViewModel {
        id: quota
        publishedState: view.relayModel?.publishedState ?? null
        maximumVisible: view.maximumVisible
        compact: view.compact
    }

    QuotaWindowsList {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        quotaModel: quota
    }
}
