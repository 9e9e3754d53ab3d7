import QtQuick
import Velmora.ResetPlanner

// The dialog card: the planner page (or "Reset planner unavailable") with its close control at the
// top trailing corner. Keyboard focus starts on the close control; Escape closes.
FocusScope {
    id: card
    objectName: "ResetPlannerChart"

    required property VelmoraResetPlannerSession session

    Accessible.role: Accessible.Dialog
    Accessible.name: page.model.closeLabel
    focus: true
    Keys.onEscapePressed: card.session.dismiss()
    // Keyboard focus starts on the close control.
    Component.onCompleted: closeControl.forceActiveFocus()

    ResetPlannerPage {
        id: page
        anchors.fill: parent
        session: card.session
        sidebar: false
        showsPlaceholder: true
    }

    FocusScope {
        id: closeControl
        objectName: "ResetPlannerClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 30
        anchors.rightMargin: 44
        width: 44
        height: 44
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: page.model.closeLabel
        Accessible.onPressAction: card.session.dismiss()
        Keys.onReturnPressed: card.session.dismiss()
        Keys.onSpacePressed: card.session.dismiss()

        Image {
            anchors.centerIn: parent
            width: 22
            height: 22
            sourceSize: Qt.size(44, 44)
            source: page.model.closeSymbol
        }
        TapHandler {
            onTapped: card.session.dismiss()
        }
    }
}
