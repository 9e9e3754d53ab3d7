import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.ShaderViews

// One control of a shader layer, whatever its kind: the editor model says which of these parts
// show (a title, a toggle, a colour, a picker, a number, a position's two numbers, nested editors
// plain or in a collapsible group, colour stops, a resource row or the note of a kind this
// program cannot edit), and the control's description goes under them. Nested editors are this
// same view, one per member of the value.
ColumnLayout {
    id: root

    required property QtObject editor
    required property var style

    objectName: root.editor.objectName
    spacing: 6

    Text {
        objectName: "title"
        Layout.fillWidth: true
        visible: root.editor.showsTitle
        text: root.editor.label
        color: root.style.text
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    VelmoraSwitch {
        id: toggle
        objectName: "toggle"
        Layout.fillWidth: true
        visible: root.editor.showsToggle
        leftPadding: 0
        text: root.editor.label
        checked: root.editor.boolValue
        font.pixelSize: 13
        textColor: root.style.text
        onToggled: {
            root.editor.setBoolValue(toggle.checked)
            toggle.checked = Qt.binding(function() { return root.editor.boolValue })
        }
    }

    Loader {
        objectName: "colorSlot"
        Layout.fillWidth: true
        active: root.editor.showsColor
        visible: root.editor.showsColor
        sourceComponent: VelmoraShaderColorEditor {
            editor: root.editor.colorEditor
            style: root.style
        }
    }

    RowLayout {
        objectName: "pickerRow"
        Layout.fillWidth: true
        visible: root.editor.showsPicker
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: root.editor.pickerTitle
            color: root.style.text
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        ComboBox {
            id: picker
            objectName: "picker"
            Layout.preferredWidth: 180
            model: root.editor.pickerLabels
            currentIndex: root.editor.pickerIndex
            font.pixelSize: 13
            Accessible.name: root.editor.pickerTitle
            onActivated: function(index) {
                root.editor.pick(index)
                picker.currentIndex = Qt.binding(function() { return root.editor.pickerIndex })
            }
        }
    }

    Loader {
        objectName: "numberSlot"
        Layout.fillWidth: true
        active: root.editor.showsNumber
        visible: root.editor.showsNumber
        sourceComponent: VelmoraShaderNumberEditor {
            editor: root.editor.numberEditor
            style: root.style
        }
    }

    Loader {
        objectName: "positionSlot"
        Layout.fillWidth: true
        active: root.editor.showsPosition
        visible: root.editor.showsPosition
        sourceComponent: ColumnLayout {
            spacing: 10
            VelmoraShaderNumberEditor {
                Layout.fillWidth: true
                editor: root.editor.xEditor
                style: root.style
            }
            VelmoraShaderNumberEditor {
                Layout.fillWidth: true
                editor: root.editor.yEditor
                style: root.style
            }
        }
    }

    ColumnLayout {
        objectName: "children"
        Layout.fillWidth: true
        visible: root.editor.showsPlainChildren
        spacing: 12
        Repeater {
            model: root.editor.plainChildren
            delegate: Loader {
                required property QtObject modelData
                Layout.fillWidth: true
                Component.onCompleted: setSource("VelmoraShaderPropertyEditor.qml", { editor: modelData, style: root.style })
            }
        }
    }

    Pane {
        objectName: "group"
        Layout.fillWidth: true
        visible: root.editor.showsGroup
        padding: 10
        background: Rectangle {
            radius: 8
            color: root.editor.groupFill
            border.color: root.editor.groupBorder
            border.width: 1
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12

            // The whole title row opens and closes the group.
            AbstractButton {
                objectName: "groupButton"
                Layout.fillWidth: true
                implicitHeight: groupRow.implicitHeight
                Accessible.name: root.editor.groupTitle
                onClicked: root.editor.toggleGroup()
                contentItem: RowLayout {
                    id: groupRow
                    Text {
                        Layout.fillWidth: true
                        text: root.editor.groupTitle
                        color: root.style.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Image {
                        source: root.editor.groupChevron
                        sourceSize.width: 14
                        sourceSize.height: 14
                        opacity: 0.62
                    }
                }
            }
            Repeater {
                model: root.editor.groupChildren
                delegate: Loader {
                    required property QtObject modelData
                    Layout.fillWidth: true
                    Component.onCompleted: setSource("VelmoraShaderPropertyEditor.qml", { editor: modelData, style: root.style })
                }
            }
        }
    }

    Loader {
        objectName: "stopsSlot"
        Layout.fillWidth: true
        active: root.editor.showsStops
        visible: root.editor.showsStops
        sourceComponent: ColumnLayout {
            spacing: 10
            Text {
                objectName: "stopsNote"
                Layout.fillWidth: true
                visible: root.editor.showsStopsNote
                text: root.editor.stopsNote
                color: root.style.secondaryText
                font.pixelSize: 11
            }
            Repeater {
                model: root.editor.stops
                delegate: ColumnLayout {
                    id: stop
                    required property QtObject modelData
                    objectName: stop.modelData.objectName
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        VelmoraShaderColorEditor {
                            Layout.fillWidth: true
                            editor: stop.modelData.colorEditor
                            style: root.style
                        }
                        ToolButton {
                            objectName: "remove"
                            enabled: stop.modelData.canRemove
                            icon.source: root.editor.removeStopIcon
                            icon.width: 16
                            icon.height: 16
                            icon.color: root.style.text
                            opacity: root.style.enabledOpacity(stop.modelData.canRemove)
                            background: Item {}
                            Accessible.name: stop.modelData.removeLabel
                            onClicked: root.editor.removeStop(stop.modelData.index)
                        }
                    }
                    VelmoraShaderNumberEditor {
                        Layout.fillWidth: true
                        editor: stop.modelData.positionEditor
                        style: root.style
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Button {
                    objectName: "addColor"
                    text: root.editor.addStopLabel
                    enabled: root.editor.canAddStop
                    font.pixelSize: 13
                    onClicked: root.editor.addStop()
                }
                Button {
                    objectName: "useLayerColors"
                    text: root.editor.useLayerColorsLabel
                    enabled: root.editor.canUseLayerColors
                    font.pixelSize: 13
                    onClicked: root.editor.useLayerColors()
                }
            }
        }
    }

    RowLayout {
        objectName: "resourceRow"
        Layout.fillWidth: true
        visible: root.editor.showsResourceRow
        Text {
            Layout.fillWidth: true
            text: root.editor.label
            color: root.style.text
            font.pixelSize: 13
        }
        Text {
            text: root.editor.resourceText
            color: root.style.secondaryText
            font.pixelSize: 13
        }
    }

    Text {
        objectName: "unavailable"
        Layout.fillWidth: true
        visible: root.editor.showsUnavailable
        text: root.editor.unavailableText
        color: root.style.secondaryText
        font.pixelSize: 11
        wrapMode: Text.WordWrap
    }

    Text {
        objectName: "description"
        Layout.fillWidth: true
        visible: root.editor.showsDescription
        text: root.editor.description
        color: root.style.secondaryText
        font.pixelSize: 11
        wrapMode: Text.WordWrap
    }
}
