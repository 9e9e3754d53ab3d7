import QtQuick
import QtQuick.Layouts
import Velmora.Widgets
import Velmora.WorkValue

// The work value surface, as an overview card and as a home widget: the estimate of the weekly
// allowance left for the chosen provider and plan, its allowance bar and rate. Every text, size
// and colour comes from the view model; this file lays them out in one column inside the widget
// margins.
Item {
    id: surface
    objectName: "workValueSurface"

    property QtObject relayModel
    // A VelmoraSurfaceID value.
    property int surfaceID: -1
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    property int family: 0
    readonly property alias viewModel: model

    Accessible.role: Accessible.StaticText
    Accessible.name: model.accessibleName

    VelmoraWidgetPadding {
        id: padding
        anchors.fill: parent

        VelmoraWorkValueViewModel {
            id: model
            publishedState: surface.relayModel?.publishedState ?? null
            surfaceID: surface.surfaceID
            family: surface.family
            size: Qt.size(column.width, column.height)
            timelineActive: surface.visible && surface.Window.window !== null && surface.Window.window.visible
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: model.view.spacing
            // The surface is read as one element.
            Accessible.ignored: true

            // The title takes the row up to the badge, 5 points before it.
            Item {
                objectName: "workValueHeader"
                Layout.fillWidth: true
                implicitHeight: headerTitle.height
                VelmoraWidgetHeader {
                    id: headerTitle
                    anchors.left: parent.left
                    anchors.right: badge.left
                    anchors.rightMargin: 5
                    title: model.view.headerTitle
                    size: model.view.headerSize
                    color: model.view.headerColor
                }
                WorkValueText {
                    id: badge
                    objectName: "workValueBadge"
                    anchors.right: parent.right
                    anchors.verticalCenter: headerTitle.verticalCenter
                    content: model.view.badge
                    weight: Font.Medium
                    fontSizeMode: Text.FixedSize
                }
            }
            WorkValueText {
                objectName: "workValueEstimate"
                Layout.fillWidth: true
                visible: model.view.hasEstimate
                content: model.view.estimate
                weight: Font.Bold
            }
            WorkValueText {
                objectName: "workValueEstimateCaption"
                Layout.fillWidth: true
                visible: model.view.hasEstimate
                content: model.view.estimateCaption
                weight: Font.Medium
            }
            WorkValueText {
                objectName: "workValueHeadline"
                Layout.fillWidth: true
                visible: !model.view.hasEstimate
                content: model.view.headline
                weight: Font.Bold
            }
            WorkValueText {
                objectName: "workValueDetail"
                Layout.fillWidth: true
                visible: !model.view.hasEstimate
                content: model.view.detail
                fontSizeMode: Text.FixedSize
                wrapMode: Text.WordWrap
                maximumLineCount: 3
            }

            Item {
                Layout.fillHeight: true
            }

            Item {
                objectName: "workValueBar"
                Layout.fillWidth: true
                Layout.preferredHeight: model.view.barHeight
                visible: model.view.showsAllowance
                Rectangle {
                    objectName: "workValueBarTrack"
                    anchors.fill: parent
                    radius: model.view.barRadius
                    color: model.view.trackColor
                }
                Rectangle {
                    objectName: "workValueBarFill"
                    width: model.view.barFillWidth
                    height: parent.height
                    radius: model.view.barRadius
                    color: model.view.fillColor
                }
            }
            WorkValueText {
                objectName: "workValueAllowance"
                Layout.fillWidth: true
                visible: model.view.showsAllowance
                content: model.view.allowance
                weight: Font.Medium
            }
            WorkValueText {
                objectName: "workValueRate"
                Layout.fillWidth: true
                visible: model.view.showsRate
                content: model.view.rate
                weight: Font.DemiBold
            }
            WorkValueText {
                objectName: "workValuePlanTitle"
                Layout.fillWidth: true
                visible: model.view.showsPlanDetails
                content: model.view.planTitle
                weight: Font.Medium
            }
            WorkValueText {
                objectName: "workValueBenchmark"
                Layout.fillWidth: true
                visible: model.view.showsPlanDetails
                content: model.view.benchmark
                fontSizeMode: Text.FixedSize
                wrapMode: Text.WordWrap
                maximumLineCount: 2
            }
            WorkValueText {
                objectName: "workValueUpdated"
                Layout.fillWidth: true
                visible: model.view.showsUpdated
                content: model.view.updated
                weight: Font.Medium
            }
        }
    }
}
