import QtQuick
import Velmora.App
import Velmora.ViewKit
import Velmora.Overview

// The widget colours step's live preview: the real overview page on sample tasks and usage, laid
// out as in a window 912 points wide, scaled down to (3 × cardSide + 24) × 1.5 points and cut to the
// preview's rounded rectangle, without its own background and with nothing in it that edits, saves
// or speaks.
Item {
    id: preview
    objectName: "WidgetColors.OverviewPreview"

    required property VelmoraOnboardingPresentation presentation
    property real cardSide: 100

    width: preview.presentation.previewWidth(preview.cardSide)
    height: preview.presentation.previewHeight
    implicitWidth: width
    implicitHeight: height
    clip: true

    // The page drawn into a layer that the shape cuts to the preview's rounded rectangle.
    Item {
        objectName: "WidgetColors.OverviewPreviewClip"
        anchors.fill: parent
        layer.enabled: true
        layer.textureMirroring: ShaderEffectSource.NoMirroring
        layer.effect: VelmoraLayerView {}

        VelmoraOverviewView {
            id: overview
            objectName: "Onboarding.OverviewPreviewPage"
            width: preview.presentation.previewPageWidth
            height: preview.presentation.previewPageHeight(preview.cardSide)
            scale: preview.presentation.previewScale(preview.cardSide)
            transformOrigin: Item.TopLeft
            enabled: false
            // A hair below full opacity on the software scene graph (see VelmoraShapeClip).
            opacity: corners.contentOpacity(GraphicsInfo.api)
            layoutRawValue: preview.presentation.previewLayoutRawValue
            selectedProviderRawValue: "codex"
            showsBackground: false
            showsCustomizationButton: false
            externallyShowsResizeHandles: false
            atmosphereEnabled: false
            activityMotionEnabled: false
            usagePaceColorEnabled: false
            circadianPace: false
            Component.onCompleted: preview.presentation.showSample(overview.model)
        }

        VelmoraShapeClip {
            id: corners
            anchors.fill: parent
            shape: VelmoraGeometry.roundedRectangle(preview.presentation.previewCornerRadius)
        }
    }

    Rectangle {
        objectName: "WidgetColors.OverviewPreviewOutline"
        anchors.fill: parent
        radius: preview.presentation.previewCornerRadius
        color: preview.presentation.clearColor
        border.color: preview.presentation.previewStrokeColor
        border.width: preview.presentation.previewStrokeWidth
    }
}
