import QtQuick
import Velmora.Atmosphere

// The small picture of one style in the theme picker: the Aurora as a still frame at time zero of
// the user's custom aurora (drawn natively), a shader effect as its cached picture, the
// Holographic Weave frozen without its content. None of them animates or takes clicks.
Item {
    id: root

    // "aurora", "thumbnail" or "holographicWeave".
    property string kind: "aurora"
    property string effectID: ""
    property string customProfileText: ""
    property url holographicWeaveSource

    Accessible.ignored: true

    Loader {
        objectName: "VelmoraThemePreviewAurora"
        anchors.fill: parent
        active: root.kind === "aurora"
        sourceComponent: AuroraPaydayBackground {
            style: "customAurora"
            customProfileText: root.customProfileText
            framing: "websiteWide"
            referenceTime: 0
            activityMotionEnabled: false
            usagePaceColorEnabled: false
            nativeRenderingEnabled: true
        }
    }

    Loader {
        objectName: "VelmoraThemePreviewThumbnail"
        anchors.fill: parent
        active: root.kind === "thumbnail"
        sourceComponent: VelmoraThemeThumbnail {
            effectID: root.effectID
        }
    }

    // Frozen and without its content from its making: the weave reads `frozen` once, and a
    // frozen weave is drawn by the preview helper instead of a web view of this process.
    Loader {
        id: weave
        objectName: "VelmoraThemePreviewHolographicWeave"
        anchors.fill: parent
        active: root.kind === "holographicWeave"
        Component.onCompleted: setSource(root.holographicWeaveSource, { "frozen": true, "showsContent": false })
    }
}
