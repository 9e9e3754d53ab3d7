import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Atmosphere

// The appearance block of the settings page: the "Show background" switch and the veil, the theme
// picker, and the customisation panel of the shown style (the custom aurora editor, or the shader
// effect's panel). Every value comes from the host's stored settings (`settings`) and every change
// is written there at once.
ColumnLayout {
    id: root
    objectName: "VelmoraAtmosphereSettingsControls"

    required property QtObject settings
    // The palette the controls are drawn in (the main window's style).
    required property var style
    property bool showsBehavior: false
    property bool showsVisibilityControls: true
    // Shown in the editor instead of its built-in preview.
    property Component previewContent: null

    spacing: 12

    VelmoraAtmosphereSettingsControlsModel {
        id: controls
        settings: root.settings
        showsBehavior: root.showsBehavior
        showsVisibilityControls: root.showsVisibilityControls
    }

    VelmoraSwitch {
        id: showBackground
        objectName: "Appearance.ShowBackground"
        Layout.fillWidth: true
        visible: controls.showsVisibilityControls
        leftPadding: 0
        text: controls.showBackgroundLabel
        checked: controls.atmosphereEnabled
        font.pixelSize: 13
        textColor: root.style.text
        onToggled: {
            controls.setAtmosphereEnabled(showBackground.checked)
            showBackground.checked = Qt.binding(function() { return controls.atmosphereEnabled })
        }
    }

    ColumnLayout {
        objectName: "Appearance.Veil"
        Layout.fillWidth: true
        visible: controls.showsVisibilityControls
        enabled: controls.veilEnabled
        opacity: root.style.enabledOpacity(controls.veilEnabled)
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: controls.veilLabel
                color: root.style.text
                font.pixelSize: 13
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "Appearance.VeilValue"
                text: controls.veilText
                color: root.style.secondaryText
                font.pixelSize: 13
            }
        }
        Slider {
            id: veil
            objectName: "Appearance.VeilIntensity"
            Layout.fillWidth: true
            from: 0
            to: 1
            stepSize: 0.01
            snapMode: Slider.SnapAlways
            value: controls.veilValue
            Accessible.name: controls.veilLabel
            onMoved: controls.setVeil(veil.value)
        }
    }

    // The theme picker: every family of styles as a preview card, the chosen family's variants
    // under its row. It writes the style (and the variant it leaves and picks) to the host.
    VelmoraAtmosphereThemePicker {
        id: themePicker
        Layout.fillWidth: true
        settings: root.settings
        style: root.style
        accessibilityPrefix: "Appearance.Theme"
        showsHeading: true
        showsSelectedDescription: false
    }

    // Made afresh each time the custom aurora becomes the style, so its view state starts over.
    Loader {
        id: editorSlot
        objectName: "Appearance.CustomAuroraEditorSlot"
        Layout.fillWidth: true
        active: controls.showsCustomAuroraEditor
        visible: controls.showsCustomAuroraEditor
        sourceComponent: VelmoraCustomAuroraEditor {
            width: editorSlot.width
            settings: root.settings
            style: root.style
            previewContent: root.previewContent
        }
    }

    // Made afresh for each shader effect, so its view state starts over.
    Loader {
        id: shaderPanelSlot
        objectName: "Appearance.ShaderCustomizationSlot"
        Layout.fillWidth: true
        active: controls.showsShaderCustomization
        visible: controls.showsShaderCustomization
        property string madeFor: ""
        function make() {
            if (controls.shaderEffectID === shaderPanelSlot.madeFor)
                return
            shaderPanelSlot.madeFor = controls.shaderEffectID
            if (controls.showsShaderCustomization)
                shaderPanelSlot.setSource(controls.shaderCustomizationSource,
                                          { settings: root.settings, effectID: controls.shaderEffectID,
                                            style: root.style, previewContent: root.previewContent })
        }
        Component.onCompleted: shaderPanelSlot.make()
        Connections {
            target: controls
            function onChanged() { shaderPanelSlot.make() }
        }
    }

    VelmoraSwitch {
        id: circadian
        objectName: "Appearance.CircadianAllowance"
        Layout.fillWidth: true
        visible: controls.showsBehavior
        leftPadding: 0
        text: controls.circadianAllowanceLabel
        checked: controls.circadianAllowanceEnabled
        font.pixelSize: 13
        textColor: root.style.text
        onToggled: {
            controls.setCircadianAllowanceEnabled(circadian.checked)
            circadian.checked = Qt.binding(function() { return controls.circadianAllowanceEnabled })
        }
    }
}
