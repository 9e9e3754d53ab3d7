import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App

// The usage-only providers without cards, for a host that shows the rest itself: each row holds
// either the embedded controls (a spinner while busy, the access button while the provider is on
// and not connected) or, with `optionsOnly`, the option controls as buttons. Neither form shows
// a message.
ColumnLayout {
    id: rows
    property var model
    property bool optionsOnly: false

    spacing: 12

    Repeater {
        model: rows.model ? (rows.optionsOnly ? rows.model.optionsOnlyUsageItems : rows.model.embeddedUsageItems) : []
        delegate: RowLayout {
            id: row
            required property var modelData
            objectName: modelData.rowObjectName
            Layout.fillWidth: true
            spacing: modelData.rowSpacing

            // Embedded controls.
            BusyIndicator {
                objectName: row.modelData.progressObjectName
                visible: row.modelData.showsProgress
                running: visible
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
            AgentIntegrationActionButton {
                objectName: row.modelData.connectObjectName
                visible: row.modelData.showsActionButton
                compact: true
                item: row.modelData
                onTriggered: rows.model.runAction(row.modelData.providerID)
                onSourceChosen: action => rows.model.runOption(row.modelData.providerID, action)
            }

            // Option controls, in order; an entry with sources is a menu of them.
            Repeater {
                model: row.modelData.controls
                // A layout of the one shown button: it takes that button's size.
                delegate: RowLayout {
                    id: control
                    required property var modelData
                    objectName: modelData.objectName
                    property string title: modelData.title
                    spacing: 0
                    enabled: modelData.enabled

                    Button {
                        id: plainButton
                        objectName: control.modelData.buttonObjectName
                        visible: !control.modelData.hasMenu
                        text: control.modelData.title
                        font.pixelSize: 11
                        padding: 5
                        Accessible.name: text
                        background: Rectangle {
                            radius: 6
                            color: VelmoraMainWindowStyle.plainButtonFill(plainButton.down, plainButton.enabled)
                        }
                        contentItem: Text {
                            text: plainButton.text
                            font: plainButton.font
                            color: VelmoraMainWindowStyle.controlText(plainButton.enabled)
                            horizontalAlignment: Text.AlignHCenter
                        }
                        onClicked: rows.model.runOption(row.modelData.providerID, control.modelData.action)
                    }
                    AgentIntegrationOptionsMenu {
                        id: menuButton
                        objectName: control.modelData.sourcesObjectName
                        menuObjectName: control.modelData.sourcesMenuObjectName
                        visible: control.modelData.hasMenu
                        label: control.modelData.title
                        entries: control.modelData.menu
                        onChosen: action => rows.model.runOption(row.modelData.providerID, action)
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
    }
}
