import QtQuick
import Velmora.ViewKit
import Velmora.UsageViews

// The weekly budget preview of the widget colour settings: the medium usage widget of the daily
// budget on the page's fixed sample data, in the stored colours and the chosen bar finish.
Item {
    id: preview
    objectName: "WidgetColors.WeeklyBudgetPreview"

    // A VelmoraWidgetColorSettingsPage.
    required property QtObject page

    implicitHeight: preview.page.previewHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: host.surface.viewModel.accessibilitySummary

    Item {
        anchors.fill: parent
        layer.enabled: true
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: VelmoraLayerView {}

        Rectangle {
            anchors.fill: parent
            color: preview.page.previewBackground
            opacity: clip.contentOpacity(GraphicsInfo.api)
        }

        UsageHomeWidgetSurface {
            id: host
            objectName: "WidgetColors.PreviewSurface"
            anchors.fill: parent
            opacity: clip.contentOpacity(GraphicsInfo.api)
            surfaceID: preview.page.previewSurfaceID
            family: preview.page.previewFamily
            Component.onCompleted: preview.page.attachPreview(host.surface.viewModel)
        }

        VelmoraShapeClip {
            id: clip
            anchors.fill: parent
            shape: VelmoraGeometry.roundedRectangle(preview.page.previewCornerRadius)
        }
    }

    Binding {
        target: host.surface.viewModel
        property: "previewBarStyle"
        value: preview.page.previewBarStyle
    }
}
