import QtQuick
import Velmora.ViewKit
import Velmora.Widgets
import Velmora.ResetViews

// "Pacing Guidance": the chart of the remaining weekly allowance across the coming resets and
// planned credit redemptions, with its text blocks, drawn in one pass by VelmoraResetGuidanceModel.
Item {
    id: root

    property QtObject relayModel
    property int surfaceID
    property int family: 2
    // The card turned into a script value once for all the bindings below, not once for each.
    readonly property var card: vm.card
    property alias sample: vm.sample

    objectName: "ResetGuidanceWidget"
    Accessible.role: Accessible.StaticText
    Accessible.name: root.card.accessibilityLabel
    // A tap, or the accessibility action "Open reset planner", opens the planner of the host above
    // (nothing happens without one, as in the widget extension).
    Accessible.onPressAction: root.openResetPlanner()

    // Opens the planner with this surface's plan (a tile that holds the surface asks it too).
    function openResetPlanner() {
        root.VelmoraResetPlanner.open(root.card.plannerPlan)
    }

    VelmoraResetGuidanceModel {
        id: vm
        objectName: "resetGuidanceModel"
        publishedState: root.relayModel?.publishedState ?? null
        surfaceID: root.surfaceID
        family: root.family
        size: Qt.size(root.width, root.height)
    }

    VelmoraMinuteTimer {
        running: root.visible && root.Window.window !== null && root.Window.window.visible
        onTriggered: vm.tick()
    }

    TapHandler {
        objectName: "resetGuidanceOpensPlanner"
        onTapped: root.openResetPlanner()
    }

    ResetDrawingItem {
        objectName: "resetGuidanceCanvas"
        anchors.fill: parent
        anchors.margins: root.card.inset
        drawing: root.card.drawing
    }

    VelmoraWidgetPadding {
        anchors.fill: parent
        VelmoraWidgetHeader {
            objectName: "resetGuidanceHeader"
            width: parent.width
            title: root.card.title
            size: root.card.headerSize
            color: root.card.headerColor
        }
    }
}
