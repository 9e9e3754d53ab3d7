import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The lock-screen summary of a surface variant: the variant's surface as a connected medium home
// widget inside the lock screen's margins, speaking the widget's summary.
Item {
    id: summary
    objectName: "summaryLockScreenSurface"

    property QtObject relayModel
    // A VelmoraVariant raw value.
    property string variant
    readonly property alias viewModel: model
    readonly property alias surface: surface

    Accessible.role: Accessible.Grouping
    Accessible.name: surface.Accessible.name

    VelmoraSummaryLockScreenModel {
        id: model
        variant: summary.variant
        surfaceViews: summary.VelmoraWidgetEnvironment.surfaceViews
    }

    VelmoraHomeWidgetSurface {
        id: surface
        objectName: "summaryLockScreenWidget"
        anchors.fill: parent
        visible: model.hasSurface
        relayModel: summary.relayModel
        surfaceID: model.surfaceID
        family: model.family
        isConfigured: true
        VelmoraEnvironment.widgetMargins: model.margins
    }
}
