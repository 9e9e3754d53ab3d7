import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere

// The theme picker: preview cards of the style families two to a row, and under the row of the
// selected family, when it has several variants, a strip of numbered variant chips. The model
// derives everything from the stored settings of `settings` and writes every choice there.
Item {
    id: root
    objectName: "VelmoraAtmosphereThemePicker"

    property QtObject settings: null
    property string accessibilityPrefix: "Appearance.Theme"
    property bool showsHeading: true
    property bool showsSelectedDescription: false
    // The settings card's palette (its text colours), as the heading takes it.
    property var style: null
    readonly property VelmoraAtmosphereThemePickerModel model: picker

    implicitHeight: column.implicitHeight

    VelmoraAtmosphereThemePickerModel {
        id: picker
        settings: root.settings
        accessibilityPrefix: root.accessibilityPrefix
        showsHeading: root.showsHeading
        showsSelectedDescription: root.showsSelectedDescription
        availableWidth: root.width
    }

    Column {
        id: column
        width: parent.width
        spacing: picker.rowSpacing

        Text {
            objectName: "VelmoraAtmosphereThemePickerHeading"
            visible: picker.showsHeading
            text: picker.heading
            color: picker.primaryText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: picker.heading
        }

        Repeater {
            model: picker.rows

            Column {
                id: row
                required property var modelData
                width: column.width
                spacing: picker.rowSpacing

                Row {
                    spacing: picker.spacing

                    Repeater {
                        model: row.modelData.cards

                        Item {
                            id: card
                            required property var modelData
                            objectName: card.modelData.objectName
                            // Whether its family is the chosen one, as a checkable control says it.
                            readonly property bool checked: card.modelData.isSelected
                            width: picker.cardWidth
                            height: picker.previewHeight + picker.titleRowHeight + 12

                            Accessible.role: Accessible.Button
                            Accessible.name: card.modelData.accessibleName
                            Accessible.description: card.modelData.accessibleHint
                            Accessible.checkable: true
                            Accessible.checked: card.modelData.isSelected
                            Accessible.onPressAction: picker.select(card.modelData.previewStyle)

                            Item {
                                anchors.fill: parent
                                layer.enabled: true
                                layer.textureMirroring: ShaderEffectSource.NoMirroring
                                layer.effect: VelmoraLayerView {}

                                Item {
                                    anchors.fill: parent
                                    // A hair below full opacity on the software scene graph (see VelmoraShapeClip).
                                    opacity: cardClip.contentOpacity(GraphicsInfo.api)

                                    Rectangle {
                                        anchors.fill: parent
                                        color: picker.cardFill
                                    }

                                    VelmoraThemePreview {
                                        objectName: card.modelData.previewObjectName
                                        width: parent.width
                                        height: picker.previewHeight
                                        clip: true
                                        kind: card.modelData.previewKind
                                        effectID: card.modelData.effectID
                                        customProfileText: picker.customAuroraProfileText
                                        holographicWeaveSource: picker.holographicWeaveSource
                                    }

                                    Rectangle {
                                        objectName: card.modelData.badgeObjectName
                                        visible: card.modelData.showsBadge
                                        anchors.top: parent.top
                                        anchors.right: parent.right
                                        anchors.margins: 7
                                        width: badgeText.implicitWidth + 14
                                        height: badgeText.implicitHeight + 8
                                        radius: height / 2
                                        color: picker.badgeFill

                                        Text {
                                            id: badgeText
                                            anchors.centerIn: parent
                                            text: card.modelData.badgeText
                                            color: picker.badgeText
                                            font.pixelSize: 11
                                            font.weight: Font.Medium
                                        }
                                    }

                                    Item {
                                        y: picker.previewHeight
                                        width: parent.width
                                        height: parent.height - picker.previewHeight

                                        Text {
                                            anchors.left: parent.left
                                            anchors.leftMargin: 10
                                            anchors.right: mark.left
                                            anchors.rightMargin: 6
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: card.modelData.title
                                            color: picker.primaryText
                                            font.pixelSize: 13
                                            font.weight: Font.DemiBold
                                            maximumLineCount: 2
                                            wrapMode: Text.Wrap
                                            elide: Text.ElideRight
                                        }

                                        Image {
                                            id: mark
                                            anchors.right: parent.right
                                            anchors.rightMargin: 10
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 16
                                            height: 16
                                            sourceSize.width: 16
                                            sourceSize.height: 16
                                            source: card.modelData.symbol
                                        }
                                    }
                                }

                                VelmoraShapeClip {
                                    id: cardClip
                                    anchors.fill: parent
                                    shape: VelmoraGeometry.roundedRectangle(picker.cardRadius)
                                }
                            }

                            Rectangle {
                                anchors.fill: parent
                                color: picker.clearColor
                                radius: picker.cardRadius
                                border.color: card.modelData.borderColor
                                border.width: card.modelData.borderWidth
                            }

                            MouseArea {
                                objectName: card.modelData.hitAreaObjectName
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: picker.select(card.modelData.previewStyle)
                            }
                        }
                    }
                }

                Rectangle {
                    id: panel
                    objectName: row.modelData.panel.objectName
                    visible: row.modelData.showsPanel
                    width: row.width
                    height: panelColumn.implicitHeight + 24
                    radius: picker.panelRadius
                    color: picker.panelFill

                    Column {
                        id: panelColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 10

                        Item {
                            width: parent.width
                            height: panelTitle.implicitHeight

                            Text {
                                id: panelTitle
                                text: row.modelData.panel.title
                                color: picker.primaryText
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }

                            Text {
                                objectName: row.modelData.panel.counterObjectName
                                anchors.right: parent.right
                                anchors.verticalCenter: panelTitle.verticalCenter
                                text: row.modelData.panel.counterText
                                color: picker.secondaryText
                                font.pixelSize: 12
                            }
                        }

                        ListView {
                            id: strip
                            width: parent.width
                            height: picker.chipHeight + 30
                            orientation: ListView.Horizontal
                            spacing: 10
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: row.modelData.panel.chips
                            Component.onCompleted: strip.positionViewAtIndex(row.modelData.panel.selectedIndex, ListView.Center)

                            delegate: Item {
                                id: chip
                                required property var modelData
                                objectName: chip.modelData.objectName
                                readonly property bool checked: chip.modelData.isSelected
                                width: picker.chipWidth + 4
                                height: strip.height

                                Accessible.role: Accessible.Button
                                Accessible.name: chip.modelData.accessibleName
                                Accessible.checkable: true
                                Accessible.checked: chip.modelData.isSelected
                                Accessible.onPressAction: picker.select(chip.modelData.rawValue)

                                Item {
                                    x: 2
                                    y: 2
                                    width: picker.chipWidth
                                    height: picker.chipHeight
                                    layer.enabled: true
                                    layer.textureMirroring: ShaderEffectSource.NoMirroring
                                    layer.effect: VelmoraLayerView {}

                                    VelmoraThemePreview {
                                        anchors.fill: parent
                                        opacity: chipClip.contentOpacity(GraphicsInfo.api)
                                        kind: chip.modelData.previewKind
                                        effectID: chip.modelData.effectID
                                        customProfileText: picker.customAuroraProfileText
                                        holographicWeaveSource: picker.holographicWeaveSource
                                    }

                                    VelmoraShapeClip {
                                        id: chipClip
                                        anchors.fill: parent
                                        shape: VelmoraGeometry.roundedRectangle(picker.chipRadius)
                                    }
                                }

                                Rectangle {
                                    x: 2
                                    y: 2
                                    width: picker.chipWidth
                                    height: picker.chipHeight
                                    color: picker.clearColor
                                    radius: picker.chipRadius
                                    border.color: chip.modelData.borderColor
                                    border.width: chip.modelData.borderWidth
                                }

                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    y: picker.chipHeight + 8
                                    spacing: 4

                                    Image {
                                        visible: chip.modelData.showsCheckmark
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 11
                                        height: 11
                                        sourceSize.width: 11
                                        sourceSize.height: 11
                                        source: picker.chipCheckmark
                                    }

                                    Text {
                                        objectName: chip.modelData.numberObjectName
                                        text: chip.modelData.numberText
                                        color: chip.modelData.textColor
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                    }
                                }

                                MouseArea {
                                    objectName: chip.modelData.hitAreaObjectName
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: picker.select(chip.modelData.rawValue)
                                }
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "VelmoraAtmosphereThemePickerDescription"
            visible: picker.showsSelectedDescription
            width: column.width
            text: picker.selectedDescription
            color: picker.secondaryText
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
}
