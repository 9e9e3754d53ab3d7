import QtQuick

// A usage surface in the dynamic island: the pace lanes as tall as their windows need, the heat map
// at least 104 points tall, padded 16 on the sides and 7 above and below.
Item {
    id: host
    objectName: "usageDynamicIslandSurface"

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
        placement: "dynamicIsland"
    }
}
