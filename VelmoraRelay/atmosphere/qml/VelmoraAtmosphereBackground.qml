import QtQuick
import Velmora.Atmosphere

// The background of one style behind a page's content: the renderer its style routes to, with the
// live signals, the aurora framing and the user's custom profile, or for a shader library style the
// effect with the user's shader library profile. Switching between two aurora styles keeps the
// aurora and its clock, and between two shader styles the shader view and its clock; whether the
// background shows at all and the veil over it are the page's business. A hidden background holds
// no renderer: a page that hides it (the window's own background off the settings pages) costs
// nothing, not even a weave's page server and web view.
Item {
    id: root
    objectName: "VelmoraAtmosphereBackground"

    property string style: "customAurora"
    property string customProfileText: ""
    property string framing: "device"
    property int activeAgentCount: 0
    property real paceHeadroomFraction: 0
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    property bool nativeRenderingEnabled: false
    // The stored shader library profile ("shaderLibraryProfileV1").
    property string shaderProfileText: ""
    // The polar veil's speed, the stored "driftMotionSpeed".
    property real driftMotionSpeed: 12
    // The page's opaque backdrop colour and its veil's stops, drawn with an aurora or a shader
    // effect in one pass where it can (`drawsBackdrop`), when the page offers them.
    property bool backdropOffered: false
    property color backdropColor: "black"
    property var veilStops: []
    readonly property bool drawsBackdrop: (auroraSlot.item !== null && auroraSlot.item.drawsBackdrop)
        || (route.showsShaderLibrary && shaderSlot.item !== null && shaderSlot.item.drawsBackdrop)

    VelmoraAtmosphereBackgroundModel {
        id: route
        style: root.style
    }

    Loader {
        id: auroraSlot
        objectName: "VelmoraAtmosphereAuroraSlot"
        anchors.fill: parent
        active: root.visible && route.showsAurora
        sourceComponent: AuroraPaydayBackground {
            style: route.auroraStyle
            customProfileText: root.customProfileText
            framing: root.framing
            activeAgentCount: root.activeAgentCount
            paceHeadroomFraction: root.paceHeadroomFraction
            activityMotionEnabled: root.activityMotionEnabled
            usagePaceColorEnabled: root.usagePaceColorEnabled
            nativeRenderingEnabled: root.nativeRenderingEnabled
            backdropOffered: root.backdropOffered
            backdropColor: root.backdropColor
            veilStops: root.veilStops
        }
    }

    Loader {
        objectName: "VelmoraAtmosphereBorealisSlot"
        anchors.fill: parent
        active: root.visible && route.showsAuroraBorealis
        sourceComponent: AuroraBorealisRenderer {
            activeAgentCount: root.activeAgentCount
            paceHeadroomFraction: root.paceHeadroomFraction
            activityMotionEnabled: root.activityMotionEnabled
            usagePaceColorEnabled: root.usagePaceColorEnabled
            motionSpeed: root.driftMotionSpeed
        }
    }

    Loader {
        objectName: "VelmoraAtmosphereFlywheelSlot"
        anchors.fill: parent
        active: root.visible && route.showsFlywheel
        sourceComponent: FlywheelRenderer {
            activeAgentCount: root.activeAgentCount
            paceHeadroomFraction: root.paceHeadroomFraction
            activityMotionEnabled: root.activityMotionEnabled
            usagePaceColorEnabled: root.usagePaceColorEnabled
            referenceTime: route.flywheelReferenceTime
        }
    }

    Loader {
        id: shaderSlot
        objectName: "VelmoraAtmosphereShaderSlot"
        anchors.fill: parent
        active: root.visible && route.showsShaderLibrary
        source: route.shaderRendererSource
    }

    Loader {
        objectName: "VelmoraAtmosphereWeaveSlot"
        anchors.fill: parent
        active: root.visible && route.showsHolographicWeave
        sourceComponent: VelmoraHolographicWeaveBackground {
            showsContent: route.holographicWeaveShowsContent
        }
    }

    Binding {
        target: shaderSlot.item
        property: "effectID"
        value: route.shaderEffectID
        when: route.showsShaderLibrary
    }

    Binding {
        target: shaderSlot.item
        property: "profileText"
        value: root.shaderProfileText
        when: route.showsShaderLibrary
    }

    Binding {
        target: shaderSlot.item
        property: "backdropOffered"
        value: root.backdropOffered
        when: route.showsShaderLibrary
    }

    Binding {
        target: shaderSlot.item
        property: "backdropColor"
        value: root.backdropColor
        when: route.showsShaderLibrary
    }

    Binding {
        target: shaderSlot.item
        property: "veilStops"
        value: root.veilStops
        when: route.showsShaderLibrary
    }
}
