import QtQuick
import Velmora.ResetPlanner

// The planner's editor in a window's sidebar column, beside the dialog card of the same session.
FocusScope {
    id: root
    objectName: "ResetPlannerSidebar"

    required property VelmoraResetPlannerSession session

    Keys.onEscapePressed: root.session.dismiss()

    ResetPlannerPage {
        anchors.fill: parent
        session: root.session
        sidebar: true
        showsPlaceholder: false
    }
}
