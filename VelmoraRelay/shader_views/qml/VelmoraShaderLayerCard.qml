import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ShaderViews

// One layer of the effect: a header with the layer's title, the chevron that opens and closes it
// and its reset button; while open, the layer's controls in their groups, each group after the
// first under a divider and headed by its name.
Rectangle {
    id: root

    required property QtObject card
    required property var style

    objectName: root.card.objectName
    implicitHeight: column.implicitHeight
    radius: 12
    color: root.card.cardFill
    border.color: root.card.cardBorder
    border.width: 1
    clip: true

    Component.onCompleted: root.card.appear()

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Pane {
            objectName: "header"
            Layout.fillWidth: true
            padding: 14
            background: Rectangle {
                color: root.card.headerFill
            }

            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8

                // The whole label (title, space and chevron) opens and closes the card.
                AbstractButton {
                    id: expand
                    objectName: "expand"
                    Layout.fillWidth: true
                    implicitHeight: expandRow.implicitHeight
                    Accessible.name: root.card.title
                    Accessible.description: root.card.expansionHint
                    onClicked: root.card.toggleExpanded()
                    contentItem: RowLayout {
                        id: expandRow
                        Text {
                            objectName: "title"
                            Layout.fillWidth: true
                            text: root.card.title
                            color: root.style.text
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Image {
                            objectName: "chevron"
                            source: root.card.chevron
                            sourceSize.width: 14
                            sourceSize.height: 14
                            opacity: 0.62
                        }
                    }
                }
                ToolButton {
                    objectName: "reset"
                    icon.source: root.card.resetIcon
                    icon.width: 14
                    icon.height: 14
                    icon.color: root.style.text
                    background: Item {}
                    Accessible.name: root.card.resetLabel
                    ToolTip.visible: hovered
                    ToolTip.text: root.card.resetLabel
                    onClicked: root.card.reset()
                }
            }
        }

        Rectangle {
            objectName: "divider"
            Layout.fillWidth: true
            visible: root.card.expanded
            implicitHeight: 1
            color: root.card.cardBorder
        }

        ColumnLayout {
            objectName: "controls"
            Layout.fillWidth: true
            Layout.margins: 14
            visible: root.card.expanded
            spacing: 16

            Repeater {
                model: root.card.sections
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    objectName: section.modelData.objectName
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle {
                        Layout.fillWidth: true
                        visible: section.modelData.isDivider
                        implicitHeight: 1
                        color: root.card.cardBorder
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: section.modelData.isHeading
                        text: section.modelData.text
                        color: root.style.secondaryText
                        font.pixelSize: 12
                        font.bold: true
                        Accessible.role: Accessible.Heading
                    }
                    Loader {
                        id: editorSlot
                        Layout.fillWidth: true
                        visible: section.modelData.isEditor
                        Component.onCompleted: {
                            if (section.modelData.isEditor)
                                editorSlot.setSource("VelmoraShaderPropertyEditor.qml",
                                                     { editor: section.modelData.editor, style: root.style })
                        }
                    }
                }
            }
        }
    }
}
