import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit

// The named palettes six at a time, with Previous and Next under them. The arrow keys, Page Up and
// Page Down, Home and End, the mouse wheel and a sideways drag turn the page as the buttons do.
FocusScope {
    id: pager
    objectName: "WidgetColors.Pager"

    // A VelmoraWidgetColorSettingsPage.
    required property QtObject page
    property int columns: 2

    implicitHeight: column.implicitHeight
    activeFocusOnTab: true

    Keys.onLeftPressed: pager.page.showPreviousPage()
    Keys.onRightPressed: pager.page.showNextPage()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_PageUp) pager.page.showPreviousPage()
        else if (event.key === Qt.Key_PageDown) pager.page.showNextPage()
        else if (event.key === Qt.Key_Home) pager.page.showFirstPage()
        else if (event.key === Qt.Key_End) pager.page.showLastPage()
        else return
        event.accepted = true
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 10

        GridLayout {
            id: grid
            objectName: "WidgetColors.PaletteGrid"
            Layout.fillWidth: true
            columns: pager.columns
            columnSpacing: 8
            rowSpacing: 8

            Repeater {
                model: pager.page.pagePresets
                Item {
                    id: button
                    required property var modelData
                    objectName: modelData.objectName
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.minimumWidth: 10
                    implicitHeight: cell.implicitHeight + 16

                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.accessibilityLabel
                    Accessible.description: modelData.accessibilityHint
                    Accessible.checkable: true
                    Accessible.checked: modelData.selected
                    Accessible.onPressAction: pager.page.applyPreset(modelData.id)

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: button.modelData.chrome.fill
                        border.color: button.modelData.chrome.border
                        border.width: button.modelData.chrome.borderWidth
                    }

                    ColumnLayout {
                        id: cell
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 7

                        // The three swatches, clipped to one rounded strip.
                        Item {
                            objectName: "swatches"
                            Layout.fillWidth: true
                            implicitHeight: 20
                            layer.enabled: true
                            layer.textureMirroring: ShaderEffectSource.NoMirroring
                            layer.effect: VelmoraLayerView {}
                            Row {
                                anchors.fill: parent
                                opacity: swatchClip.contentOpacity(GraphicsInfo.api)
                                Repeater {
                                    model: button.modelData.swatches
                                    Rectangle {
                                        required property color modelData
                                        width: parent.width / 3
                                        height: 20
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
                                text: button.modelData.title
                                color: pager.page.styles.text
                                font.family: Qt.application.font.family
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Image {
                                objectName: "checkmark"
                                visible: button.modelData.selected
                                Layout.preferredWidth: 12
                                Layout.preferredHeight: 12
                                sourceSize: Qt.size(24, 24)
                                source: pager.page.styles.checkmarkSymbol
                            }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: { pager.forceActiveFocus(); pager.page.applyPreset(button.modelData.id) }
                    }
                }
            }

            DragHandler {
                objectName: "WidgetColors.PaletteDrag"
                target: null
                xAxis.enabled: true
                yAxis.enabled: false
                onActiveChanged: if (!active) pager.page.endDrag(translation.x)
            }

            WheelHandler {
                objectName: "WidgetColors.PaletteWheel"
                onWheel: (event) => pager.page.turnWheel(event.angleDelta.x, event.angleDelta.y)
            }
        }

        RowLayout {
            Layout.fillWidth: true

            PagerButton {
                objectName: "WidgetColors.PreviousPalettes"
                text: pager.page.previousTitle
                accessibleName: pager.page.previousAccessibilityLabel
                enabled: pager.page.canShowPreviousPage
                onActivated: pager.page.showPreviousPage()
            }

            Item { Layout.fillWidth: true }

            Text {
                objectName: "WidgetColors.PageText"
                text: pager.page.pageText
                color: pager.page.styles.secondaryText
                font.family: Qt.application.font.family
                font.pixelSize: 11
                Accessible.role: Accessible.StaticText
                Accessible.name: pager.page.pageAccessibilityText
            }

            Item { Layout.fillWidth: true }

            PagerButton {
                objectName: "WidgetColors.NextPalettes"
                text: pager.page.nextTitle
                accessibleName: pager.page.nextAccessibilityLabel
                enabled: pager.page.canShowNextPage
                onActivated: pager.page.showNextPage()
            }
        }
    }

    component PagerButton: Item {
        id: control
        property string text
        property string accessibleName
        signal activated()
        implicitWidth: label.implicitWidth + 20
        implicitHeight: label.implicitHeight + 8
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: control.accessibleName
        Accessible.onPressAction: if (control.enabled) control.activated()
        Keys.onSpacePressed: control.activated()
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: pager.page.styles.controlFill
            border.color: pager.page.controlBorderColor(control.activeFocus)
            border.width: 1
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: control.text
            color: pager.page.controlTextColor(control.enabled)
            font.family: Qt.application.font.family
            font.pixelSize: 12
        }
        MouseArea {
            anchors.fill: parent
            enabled: control.enabled
            onClicked: control.activated()
        }
    }
}
