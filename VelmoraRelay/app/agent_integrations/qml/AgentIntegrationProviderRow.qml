import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.App

// The full-width settings row of one agent integration: the enable switch, the three-step setup
// progress, the action line and the error text. `item` is one entry of the page model's items;
// every visibility and state below is computed there.
VelmoraContainerChrome {
    id: row
    property var item: ({})
    signal toggled(bool on)
    signal actionTriggered()
    signal optionChosen(string action)

    objectName: item.cardObjectName
    shape: VelmoraGeometry.roundedRectangle(16)
    Accessible.role: Accessible.Grouping
    Accessible.name: item.title

    // The row's height is its content's with the padding of 32 on every edge (the layout's margins).
    ColumnLayout {
        width: row.width
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.margins: 32
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                VelmoraProviderIcon {
                    providerID: row.item.providerID
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                }
                Text {
                    objectName: row.item.titleObjectName
                    text: row.item.title
                    color: VelmoraMainWindowStyle.text
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                VelmoraSwitch {
                    objectName: row.item.toggleObjectName
                    checked: row.item.enabled
                    enabled: row.item.toggleEnabled
                    Accessible.name: row.item.toggleLabel
                    Accessible.description: row.item.toggleHint
                    onToggled: row.toggled(checked)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AgentProviderSetupStep {
                    objectName: row.item.steps[0].objectName
                    number: "1"; title: row.item.steps[0].title; complete: row.item.steps[0].complete
                }
                VelmoraSymbolIcon { name: "chevron.right"; color: VelmoraMainWindowStyle.tertiaryText; Layout.preferredWidth: 8; Layout.preferredHeight: 8 }
                AgentProviderSetupStep {
                    objectName: row.item.steps[1].objectName
                    number: "2"; title: row.item.steps[1].title; complete: row.item.steps[1].complete
                }
                VelmoraSymbolIcon { name: "chevron.right"; color: VelmoraMainWindowStyle.tertiaryText; Layout.preferredWidth: 8; Layout.preferredHeight: 8 }
                AgentProviderSetupStep {
                    objectName: row.item.steps[2].objectName
                    number: "3"; title: row.item.steps[2].title; complete: row.item.steps[2].complete
                }
            }

            RowLayout {
                objectName: row.item.actionsObjectName
                visible: row.item.showsActions
                Layout.fillWidth: true
                Layout.minimumHeight: 24
                spacing: 16
                BusyIndicator {
                    objectName: row.item.progressObjectName
                    visible: row.item.showsProgress
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
                AgentIntegrationActionButton {
                    objectName: row.item.connectObjectName
                    visible: row.item.showsActionButton
                    item: row.item
                    onTriggered: row.actionTriggered()
                    onSourceChosen: action => row.optionChosen(action)
                }
                Item { Layout.fillWidth: true }
                AgentIntegrationOptionsMenu {
                    objectName: row.item.optionsObjectName
                    menuObjectName: row.item.optionsMenuObjectName
                    entries: row.item.options
                    enabled: row.item.menuEnabled
                    accessibleLabel: row.item.optionsLabel
                    onChosen: action => row.optionChosen(action)
                }
            }

            // On a plate: the row is translucent over the atmosphere.
            VelmoraMessageBacking {
                visible: row.item.showsMessage
                Layout.fillWidth: true
                Text {
                    objectName: row.item.messageObjectName
                    Layout.fillWidth: true
                    text: row.item.message
                    color: row.item.messageColor
                    font.pixelSize: 10
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
