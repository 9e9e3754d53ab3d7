import QtQuick
import Velmora.Overview

// The bar at the bottom of the main window while the overview is edited: Reset at the leading end
// (disabled while the stored layout is the default one), Done at the trailing end, on a
// translucent band with a divider along its top edge.
Item {
    id: bar
    objectName: "VelmoraOverviewEditModeBar"

    // "overviewSurfaceLayout" as stored.
    property string layoutRawValue
    // Reset hands the default layout to store; Done leaves edit mode.
    signal resetRequested(string layoutRawValue)
    signal doneRequested()

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.ToolBar

    VelmoraOverviewEditModeBarModel {
        id: model
        layoutRawValue: bar.layoutRawValue
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: model.barColor
    }
    Rectangle {
        width: parent.width
        height: 1
        color: model.dividerColor
    }
    Row {
        id: row
        leftPadding: 18
        rightPadding: 18
        topPadding: 10
        bottomPadding: 10
        spacing: 12

        VelmoraOverviewCapsuleButton {
            objectName: "VelmoraOverviewEditModeReset"
            text: model.resetText
            icon: model.resetIcon
            showsIcon: true
            accessibleName: model.resetAccessibleName
            enabled: model.canReset
            fillColor: model.buttonColor
            textColor: model.textColor
            onActivated: bar.resetRequested(model.defaultLayoutRawValue)
        }
        VelmoraOverviewCapsuleButton {
            objectName: "VelmoraOverviewEditModeDone"
            text: model.doneText
            icon: model.doneIcon
            showsIcon: true
            fillColor: model.doneColor
            textColor: model.textColor
            onActivated: bar.doneRequested()
        }
    }
}
