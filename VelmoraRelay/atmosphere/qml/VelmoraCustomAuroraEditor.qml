import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Atmosphere

// The panel that shapes the custom aurora: a starting point, a new pattern, a reset, the profiles
// set aside by the preset migration, a live preview, and four groups of finer controls. Every
// edit writes the profile through the host's stored settings at once; whole-profile changes can
// be undone once from the status row.
ColumnLayout {
    id: root
    objectName: "VelmoraCustomAuroraEditor"

    required property QtObject settings
    required property var style
    // Shown instead of the built-in preview when given.
    property Component previewContent: null
    readonly property alias model: editor

    spacing: 14

    VelmoraCustomAuroraEditorModel {
        id: editor
        settings: root.settings
        accentColor: root.style.accent
        secondaryColor: root.style.secondaryText
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: root.style.divider
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Image {
            source: editor.headingIcon
            sourceSize.width: 16
            sourceSize.height: 16
        }
        Text {
            objectName: "CustomAurora.Heading"
            text: editor.heading
            color: root.style.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Item {
            Layout.fillWidth: true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        ComboBox {
            id: startingPoint
            objectName: "CustomAurora.StartingPoint"
            Layout.fillWidth: true
            model: editor.startingPoints
            textRole: "title"
            currentIndex: editor.selectedStartingPointIndex
            font.pixelSize: 12
            Accessible.name: editor.startingPointTitle
            Accessible.description: editor.startingPointHint
            onActivated: function(index) { editor.selectStartingPointAt(index) }
        }
        Button {
            objectName: "CustomAurora.NewPattern"
            text: editor.newPatternLabel
            icon.source: editor.newPatternIcon
            icon.width: 14
            icon.height: 14
            font.pixelSize: 12
            onClicked: editor.applyNewPattern()
        }
        ToolButton {
            id: options
            objectName: "CustomAurora.Options"
            implicitWidth: 30
            implicitHeight: 30
            icon.source: editor.customizationMenuIcon
            icon.width: 18
            icon.height: 18
            Accessible.name: editor.customizationMenuLabel
            onClicked: optionsMenu.open()
            Menu {
                id: optionsMenu
                y: options.height
                MenuItem {
                    objectName: "CustomAurora.Reset"
                    text: editor.resetLabel
                    enabled: editor.canReset
                    onTriggered: editor.resetToDefault()
                }
            }
        }
    }

    Text {
        objectName: "CustomAurora.Caption"
        Layout.fillWidth: true
        text: editor.caption
        color: root.style.secondaryText
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    Button {
        id: saved
        objectName: "CustomAurora.SavedProfiles"
        visible: editor.showsSavedProfiles
        text: editor.savedProfilesTitle
        font.pixelSize: 12
        onClicked: savedMenu.open()
        Menu {
            id: savedMenu
            y: saved.height
        }
        Instantiator {
            model: editor.savedProfiles
            delegate: MenuItem {
                required property var modelData
                objectName: modelData.objectName
                text: modelData.title
                onTriggered: editor.restoreSavedProfile(modelData.index)
            }
            onObjectAdded: function(index, object) { savedMenu.insertItem(index, object) }
            onObjectRemoved: function(index, object) { savedMenu.removeItem(object) }
        }
    }
    Text {
        objectName: "CustomAurora.SavedProfilesCaption"
        Layout.fillWidth: true
        visible: editor.showsSavedProfiles
        text: editor.savedProfilesCaption
        color: root.style.secondaryText
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    // The preview, clipped to a rounded rectangle with a faint border, hidden from assistive
    // technologies: the caller's when given (its height its own), else the built-in one, a black
    // area 124 high with the custom aurora over it. A preview of no height draws nothing.
    Item {
        objectName: "CustomAurora.Preview"
        Layout.fillWidth: true
        implicitHeight: builtInPreview.implicitHeight + callerPreview.implicitHeight
        Accessible.ignored: true

        Item {
            anchors.fill: parent
            visible: parent.height > 0
            layer.enabled: true
            layer.textureMirroring: ShaderEffectSource.NoMirroring
            layer.effect: VelmoraLayerView {}
            Item {
                anchors.fill: parent
                opacity: previewClip.contentOpacity(GraphicsInfo.api)
                Loader {
                    id: builtInPreview
                    objectName: "CustomAurora.BuiltInPreview"
                    width: parent.width
                    active: !root.previewContent
                    sourceComponent: Rectangle {
                        implicitHeight: editor.builtInPreviewHeight
                        color: editor.previewBackdrop
                        VelmoraAtmosphereBackground {
                            anchors.fill: parent
                            style: "customAurora"
                            customProfileText: editor.previewProfileText
                            framing: editor.previewFraming
                            activeAgentCount: 0
                            paceHeadroomFraction: 0
                            activityMotionEnabled: false
                            usagePaceColorEnabled: false
                        }
                    }
                }
                Loader {
                    id: callerPreview
                    objectName: "CustomAurora.CallerPreview"
                    width: parent.width
                    active: !!root.previewContent
                    sourceComponent: root.previewContent
                }
            }
            VelmoraShapeClip {
                id: previewClip
                anchors.fill: parent
                shape: VelmoraGeometry.roundedRectangle(12)
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: parent.height > 0
            radius: 12
            color: editor.previewOverlayFill
            border.color: editor.previewBorder
            border.width: 1
        }
    }

    VelmoraCustomAuroraGroup {
        objectName: "CustomAurora.Colors"
        Layout.fillWidth: true
        group: editor.colorsGroup
        style: root.style
        onToggled: function(expanded) { editor.setGroupExpanded("colors", expanded) }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 10
            GridLayout {
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 10
                rowSpacing: 8
                Repeater {
                    model: editor.curtainColors.length
                    // One delegate per colour for the editor's life, so that an edit does not
                    // rebuild the field being typed in.
                    delegate: VelmoraCustomAuroraColorField {
                        required property int index
                        Layout.fillWidth: true
                        entry: editor.curtainColors[index]
                        style: root.style
                        onEntered: function(text) { editor.setColorText(entry.field, text) }
                    }
                }
            }
            // On a plate: the editor lies in a translucent card over the atmosphere.
            VelmoraMessageBacking {
                objectName: "CustomAurora.ColorEntryMessagePlate"
                Layout.fillWidth: true
                visible: editor.showsColorEntryMessage
                Text {
                    objectName: "CustomAurora.ColorEntryMessage"
                    Layout.fillWidth: true
                    text: editor.colorEntryMessage
                    color: root.style.messageColorFor("error")
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }
            }
            ColumnLayout {
                objectName: "CustomAurora.Presets"
                Layout.fillWidth: true
                spacing: 10
                Accessible.description: editor.presetsHint
                GridLayout {
                    objectName: "CustomAurora.PresetGrid"
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    columns: editor.presetColumns(width)
                    columnSpacing: 8
                    rowSpacing: 8
                    Repeater {
                        model: editor.presetCards
                        delegate: VelmoraAuroraPalettePresetButton {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.minimumWidth: 126
                            entry: modelData
                            style: root.style
                            onClicked: editor.applyPalettePreset(modelData.rawValue)
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "CustomAurora.PreviousPresets"
                        text: editor.previousLabel
                        enabled: editor.canShowPreviousPresets
                        font.pixelSize: 12
                        onClicked: editor.showPreviousPresets()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "CustomAurora.PresetPage"
                        text: editor.presetPageText
                        color: root.style.secondaryText
                        font.pixelSize: 11
                                Accessible.name: editor.presetPageAccessibleText
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "CustomAurora.NextPresets"
                        text: editor.nextLabel
                        enabled: editor.canShowNextPresets
                        font.pixelSize: 12
                        onClicked: editor.showNextPresets()
                    }
                }
            }
        }
    }

    VelmoraCustomAuroraGroup {
        objectName: "CustomAurora.ReactiveColors"
        Layout.fillWidth: true
        group: editor.reactiveColorsGroup
        style: root.style
        onToggled: function(expanded) { editor.setGroupExpanded("reactiveColors", expanded) }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 10
            VelmoraSwitch {
                id: pace
                objectName: "CustomAurora.UsagePaceColor"
                Layout.fillWidth: true
                leftPadding: 0
                enabled: editor.switchesEnabled
                text: editor.usagePaceColorLabel
                checked: editor.usagePaceColorEnabled
                font.pixelSize: 12
                textColor: root.style.controlText(pace.enabled)
                onToggled: {
                    editor.setUsagePaceColorEnabled(pace.checked)
                    pace.checked = Qt.binding(function() { return editor.usagePaceColorEnabled })
                }
            }
            Text {
                Layout.fillWidth: true
                text: editor.usagePaceCaption
                color: root.style.secondaryText
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            Repeater {
                model: editor.responseColors.length
                delegate: VelmoraCustomAuroraColorField {
                    required property int index
                    Layout.fillWidth: true
                    entry: editor.responseColors[index]
                    style: root.style
                    showsLabel: true
                    onEntered: function(text) { editor.setColorText(entry.field, text) }
                }
            }
        }
    }

    VelmoraCustomAuroraGroup {
        objectName: "CustomAurora.MotionAppearance"
        Layout.fillWidth: true
        group: editor.motionAppearanceGroup
        style: root.style
        onToggled: function(expanded) { editor.setGroupExpanded("motionAppearance", expanded) }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 14
            VelmoraSwitch {
                id: motion
                objectName: "CustomAurora.ActivityMotion"
                Layout.fillWidth: true
                leftPadding: 0
                enabled: editor.switchesEnabled
                text: editor.activityMotionLabel
                checked: editor.activityMotionEnabled
                font.pixelSize: 12
                textColor: root.style.controlText(motion.enabled)
                onToggled: {
                    editor.setActivityMotionEnabled(motion.checked)
                    motion.checked = Qt.binding(function() { return editor.activityMotionEnabled })
                }
            }
            Repeater {
                model: editor.motionSliders.length
                // One delegate per slider for the editor's life, so that a drag keeps its slider.
                delegate: VelmoraCustomAuroraSlider {
                    required property int index
                    Layout.fillWidth: true
                    entry: editor.motionSliders[index]
                    style: root.style
                    onMoved: function(value) { editor.setValue(entry.field, value) }
                }
            }
        }
    }

    VelmoraCustomAuroraGroup {
        objectName: "CustomAurora.Advanced"
        Layout.fillWidth: true
        group: editor.advancedGroup
        style: root.style
        onToggled: function(expanded) { editor.setGroupExpanded("advanced", expanded) }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 14
            Repeater {
                model: editor.advancedSliders.length
                // One delegate per slider for the editor's life, so that a drag keeps its slider.
                delegate: VelmoraCustomAuroraSlider {
                    required property int index
                    Layout.fillWidth: true
                    entry: editor.advancedSliders[index]
                    style: root.style
                    onMoved: function(value) { editor.setValue(entry.field, value) }
                }
            }
        }
    }

    RowLayout {
        objectName: "CustomAurora.Status"
        Layout.fillWidth: true
        visible: editor.showsStatus
        spacing: 8
        Image {
            source: editor.statusIcon
            sourceSize.width: 14
            sourceSize.height: 14
        }
        Text {
            objectName: "CustomAurora.StatusText"
            Layout.fillWidth: true
            text: editor.statusText
            color: root.style.secondaryText
            font.pixelSize: 11
            elide: Text.ElideRight
            Accessible.role: Accessible.StatusBar
        }
        Button {
            id: undo
            objectName: "CustomAurora.Undo"
            text: editor.undoLabel
            flat: true
            font.pixelSize: 11
            contentItem: Text {
                text: undo.text
                font: undo.font
                color: root.style.accent
            }
            Accessible.description: editor.undoHint
            onClicked: editor.undoLastAction()
        }
    }
}
