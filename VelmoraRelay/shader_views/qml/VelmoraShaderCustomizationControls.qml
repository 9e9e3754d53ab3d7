import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.ShaderViews

// The customise-background panel of one shader effect: an optional live preview, the motion
// settings, the "Reset all" header, one card per layer of the effect and the status line. Every
// value is read from and written to the host's stored settings (`settings`); the owner makes a new
// panel for another effect.
ColumnLayout {
    id: root
    objectName: "VelmoraShaderCustomizationControls"

    required property QtObject settings
    required property string effectID
    // The palette the panel is drawn in (the main window's style).
    required property var style
    // The live preview of the background, shown above the motion settings.
    property Component previewContent: null
    readonly property VelmoraShaderCustomizationControlsModel model: panel

    spacing: panel.spacing

    VelmoraShaderCustomizationControlsModel {
        id: panel
        settings: root.settings
        effectID: root.effectID
        reduceMotion: root.VelmoraEnvironment.reduceMotion
        primaryColor: root.style.text
    }

    Rectangle {
        objectName: "ShaderCustomization.Preview"
        Layout.fillWidth: true
        Layout.preferredHeight: panel.previewHeight
        visible: previewSlot.active
        radius: panel.previewRadius
        color: root.style.canvas
        clip: true
        Accessible.ignored: true

        Loader {
            id: previewSlot
            anchors.fill: parent
            active: root.previewContent !== null
            sourceComponent: root.previewContent
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: panel.dividerColor
    }

    Text {
        objectName: "ShaderCustomization.MotionHeading"
        text: panel.motionHeading
        color: root.style.text
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }

    VelmoraSwitch {
        id: animate
        objectName: "ShaderCustomization.Animate"
        Layout.fillWidth: true
        leftPadding: 0
        text: panel.animateLabel
        checked: panel.animationEnabled
        font.pixelSize: 13
        textColor: root.style.text
        onToggled: {
            panel.setAnimationEnabled(animate.checked)
            animate.checked = Qt.binding(function() { return panel.animationEnabled })
        }
    }

    VelmoraShaderNumberEditor {
        objectName: "ShaderCustomization.Speed"
        Layout.fillWidth: true
        editor: panel.speedEditor
        style: root.style
    }

    VelmoraSwitch {
        id: pointer
        objectName: "ShaderCustomization.Pointer"
        Layout.fillWidth: true
        visible: panel.showsPointerToggle
        leftPadding: 0
        text: panel.pointerLabel
        checked: panel.pointerEnabled
        font.pixelSize: 13
        textColor: root.style.text
        onToggled: {
            panel.setPointerEnabled(pointer.checked)
            pointer.checked = Qt.binding(function() { return panel.pointerEnabled })
        }
    }

    Text {
        objectName: "ShaderCustomization.ReducedMotion"
        Layout.fillWidth: true
        visible: panel.showsReduceMotionNote
        text: panel.reduceMotionNote
        color: panel.secondaryColor
        font.pixelSize: 11
        wrapMode: Text.WordWrap
    }

    Button {
        objectName: "ShaderCustomization.ResetMotion"
        text: panel.resetMotionLabel
        font.pixelSize: 13
        onClicked: panel.resetMotionSettings()
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: panel.dividerColor
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "ShaderCustomization.Heading"
            Layout.fillWidth: true
            Layout.rightMargin: 8
            text: panel.heading
            color: root.style.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        Button {
            objectName: "ShaderCustomization.ResetAll"
            text: panel.resetAllLabel
            font.pixelSize: 13
            onClicked: panel.resetAll()
        }
    }

    ColumnLayout {
        objectName: "ShaderCustomization.Cards"
        Layout.fillWidth: true
        visible: panel.showsCards
        spacing: panel.spacing
        Repeater {
            model: panel.cards
            delegate: VelmoraShaderLayerCard {
                required property QtObject modelData
                Layout.fillWidth: true
                card: modelData
                style: root.style
            }
        }
    }

    ColumnLayout {
        objectName: "ShaderCustomization.LoadFailure"
        Layout.fillWidth: true
        visible: panel.showsLoadFailure
        Text {
            Layout.fillWidth: true
            text: panel.loadFailureText
            color: panel.secondaryColor
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "ShaderCustomization.TryAgain"
            text: panel.tryAgainLabel
            font.pixelSize: 13
            onClicked: panel.retryLoad()
        }
    }

    RowLayout {
        objectName: "ShaderCustomization.Loading"
        Layout.fillWidth: true
        visible: panel.showsLoading
        BusyIndicator {
            implicitWidth: 20
            implicitHeight: 20
            running: panel.showsLoading && root.visible
        }
        Text {
            text: panel.loadingText
            color: panel.secondaryColor
            font.pixelSize: 11
        }
    }

    Text {
        objectName: "ShaderCustomization.Status"
        Layout.fillWidth: true
        visible: panel.showsStatus
        text: panel.status
        color: panel.secondaryColor
        font.pixelSize: 11
        wrapMode: Text.WordWrap
    }
}
