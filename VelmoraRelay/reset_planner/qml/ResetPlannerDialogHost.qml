import QtQuick
import Velmora.ResetPlanner

// Shows the reset planner as a dimmed dialog over the content it wraps. Items below it open the
// planner with `VelmoraResetPlanner.open(plan)`; under an outer host this one stays inert.
VelmoraResetPlannerHost {
    id: host
    objectName: "ResetPlannerDialogHost"

    default property alias content: contentSlot.data

    Item {
        id: contentSlot
        objectName: "ResetPlannerHostContent"
        anchors.fill: parent
        enabled: host.contentInteractive
        Accessible.ignored: host.covering
    }

    Loader {
        objectName: "ResetPlannerOverlay"
        anchors.fill: parent
        active: host.covering
        focus: true
        sourceComponent: FocusScope {
            focus: true
            // Takes every click that reaches the overlay.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onWheel: (wheel) => wheel.accepted = true
            }
            Rectangle {
                objectName: "ResetPlannerDimmer"
                anchors.fill: parent
                color: host.dimmerColor
                Accessible.ignored: true
                TapHandler {
                    onTapped: host.session.dismiss()
                }
            }
            ResetPlannerCard {
                anchors.centerIn: parent
                width: host.cardWidth
                height: host.cardHeight
                session: host.session
            }
        }
    }
}
