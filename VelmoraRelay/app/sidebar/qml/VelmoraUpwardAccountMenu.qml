import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App

// The account menu that rises above the account footer: its rows come from the menu model; a
// click anywhere on a row runs the row's action and closes the menu. `button` is the item the
// menu rises from.
Popup {
    id: menu
    property var model
    property Item button
    objectName: "VelmoraAccountMenu"
    readonly property var styles: model.styles
    width: model.menuWidth(button.width)
    x: model.menuX(button.width, width, button.LayoutMirroring.enabled)
    y: model.menuY(height)
    padding: 5
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 8
        color: menu.styles.fill
        border.width: 1
        border.color: menu.styles.border
    }
    contentItem: Column {
        spacing: 0
        Repeater {
            model: menu.model.entries
            delegate: Loader {
                id: row
                required property var modelData
                width: parent.width
                sourceComponent: modelData.kind === "item" ? itemRow : separatorRow
                Component {
                    id: separatorRow
                    Item {
                        implicitHeight: 9
                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            height: 1
                            color: menu.styles.separator
                        }
                    }
                }
                Component {
                    id: itemRow
                    Rectangle {
                        objectName: row.modelData.objectName
                        implicitHeight: 26
                        radius: 5
                        color: menu.styles.highlight
                        opacity: 1
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: row.modelData.accessibleName
                        Accessible.checkable: row.modelData.checkable
                        Accessible.checked: row.modelData.checked
                        Rectangle {
                            anchors.fill: parent
                            radius: 5
                            color: menu.styles.fill
                            visible: !hover.containsMouse
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 8
                            Image {
                                source: row.modelData.symbol
                                sourceSize.width: 14
                                sourceSize.height: 14
                                Layout.preferredWidth: 14
                                Layout.preferredHeight: 14
                            }
                            Text {
                                objectName: "VelmoraAccountMenu.Title"
                                Layout.fillWidth: true
                                text: row.modelData.title
                                color: row.modelData.textColor
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                visible: row.modelData.badge.length > 0
                                radius: 4
                                color: menu.styles.badgeFill
                                Layout.preferredWidth: badgeText.implicitWidth + 10
                                Layout.preferredHeight: badgeText.implicitHeight + 2
                                Text {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: row.modelData.badge
                                    color: menu.styles.secondaryText
                                    font.pixelSize: 10
                                }
                            }
                            Text {
                                visible: row.modelData.shortcut.length > 0
                                text: row.modelData.shortcut
                                color: menu.styles.secondaryText
                                font.pixelSize: 11
                            }
                            Image {
                                visible: row.modelData.checked
                                source: menu.styles.checkSymbol
                                sourceSize.width: 12
                                sourceSize.height: 12
                            }
                        }
                        MouseArea {
                            id: hover
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: row.modelData.enabled
                            onClicked: {
                                menu.close()
                                menu.model.trigger(row.modelData.action, row.modelData.represented)
                            }
                        }
                    }
                }
            }
        }
    }
}
