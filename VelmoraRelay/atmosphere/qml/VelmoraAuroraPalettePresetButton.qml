import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit

// One palette preset of the custom aurora editor: its first five colours as one rounded strip,
// its title, and a check while the profile uses its palette. The whole card takes the click.
AbstractButton {
    id: card

    // {rawValue, title, subtitle, swatches, isSelected, fill, border, borderWidth, checkIcon,
    //  accessibleName, accessibleValue, objectName}
    required property var entry
    required property var style

    objectName: card.entry.objectName
    implicitHeight: cell.implicitHeight + 16
    Accessible.name: card.entry.accessibleName
    Accessible.description: card.entry.subtitle
    Accessible.checkable: true
    Accessible.checked: card.entry.isSelected

    background: Rectangle {
        radius: 10
        color: card.entry.fill
        border.color: card.entry.border
        border.width: card.entry.borderWidth
    }

    contentItem: Item {
        ColumnLayout {
            id: cell
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 7

            Item {
                objectName: "swatches"
                Layout.fillWidth: true
                implicitHeight: 20
                layer.enabled: true
                layer.textureMirroring: ShaderEffectSource.NoMirroring
                layer.effect: VelmoraLayerView {}
                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    opacity: swatchClip.contentOpacity(GraphicsInfo.api)
                    Repeater {
                        model: card.entry.swatches
                        Rectangle {
                            required property color modelData
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            color: modelData
                        }
                    }
                }
                VelmoraShapeClip {
                    id: swatchClip
                    anchors.fill: parent
                    shape: VelmoraGeometry.roundedRectangle(6)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: card.entry.title
                    color: card.style.text
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Image {
                    objectName: "check"
                    visible: card.entry.isSelected
                    source: card.entry.checkIcon
                    sourceSize.width: 14
                    sourceSize.height: 14
                }
            }
        }
    }
}
