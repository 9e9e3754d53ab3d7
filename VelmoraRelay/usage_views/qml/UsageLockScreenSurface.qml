import QtQuick

// A usage surface on the lock screen: 16 points of padding and at least the host's minimum height.
Item {
    id: host
    objectName: "usageLockScreenSurface"

    property QtObject relayModel
    property int surfaceID: -1
    readonly property alias surface: surface
    readonly property var frame: surface.viewModel.hostFrame

    implicitHeight: frame.outerHeight

    UsageSurface {
        id: surface
        anchors.fill: parent
        anchors.topMargin: host.frame.paddingTop
        anchors.bottomMargin: host.frame.paddingBottom
        anchors.leftMargin: host.frame.paddingLeading
        anchors.rightMargin: host.frame.paddingTrailing
        relayModel: host.relayModel
        surfaceID: host.surfaceID
        placement: "lockScreen"
    }
}
