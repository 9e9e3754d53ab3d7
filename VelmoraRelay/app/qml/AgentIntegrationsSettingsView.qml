import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.Model
import Velmora.App

// The agent integrations settings page: the description (in a card of its own when asked), the
// QA note, then one item per agent tool as rows, pills or cards. `model` is an
// AgentIntegrationsSettingsModel; it computes every item, this file lays them out.
ColumnLayout {
    id: page
    property var model
    objectName: "AgentIntegrationsSettings"
    spacing: 16

    RowLayout {
        visible: page.model.isOnboarding
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        Switch {
            objectName: "Onboarding.ProviderPillView"
            text: page.model.pillViewTitle
            checked: page.model.showsProviderPills
            onToggled: page.model.showsProviderPills = checked
            contentItem: Text {
                leftPadding: parent.indicator.width + 6
                text: parent.text
                color: "white"
                font.pixelSize: 11
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Item {
        objectName: "AgentIntegrationsSettings.Description"
        visible: page.model.showsDescription
        Layout.fillWidth: true
        implicitHeight: description.implicitHeight + 2 * description.y
        // With a separate card, the text sits in a card of its own.
        VelmoraContainerChrome {
            anchors.fill: parent
            visible: page.model.separateDescriptionCard
            shape: VelmoraGeometry.roundedRectangle(24)
        }
        Text {
            id: description
            x: page.model.separateDescriptionCard ? 32 : 0
            y: x
            width: parent.width - 2 * x
            text: page.model.descriptionText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }

    RowLayout {
        objectName: "AgentIntegrationsSettings.QANote"
        visible: page.model.showsQANote
        Layout.fillWidth: true
        spacing: 6
        VelmoraSymbolIcon { name: "lock.shield"; color: Qt.rgba(1, 1, 1, 0.6); Layout.preferredWidth: 12; Layout.preferredHeight: 12 }
        Text {
            Layout.fillWidth: true
            text: page.model.qaNoteText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
    }

    Flow {
        id: items
        objectName: "AgentIntegrationsSettings.Items"
        Layout.fillWidth: true
        spacing: page.model.usesGrid ? 18 : 16
        readonly property real cellWidth: page.model.gridCellWidth(width)

        Repeater {
            model: page.model.items
            delegate: Column {
                id: cell
                required property var modelData
                width: items.cellWidth
                spacing: 8
                Loader {
                    width: parent.width
                    sourceComponent: cell.modelData.form === "pill" ? pillForm
                                   : cell.modelData.form === "card" ? cardForm : rowForm
                    Component {
                        id: rowForm
                        AgentIntegrationProviderRow {
                            item: cell.modelData
                            onToggled: on => page.model.setItemEnabled(item.providerID, on)
                            onActionTriggered: page.model.runAction(item.providerID)
                            onOptionChosen: action => page.model.runOption(item.providerID, action)
                        }
                    }
                    Component {
                        id: pillForm
                        AgentIntegrationPill {
                            item: cell.modelData
                            onToggled: on => page.model.setItemEnabled(item.providerID, on)
                            onActionTriggered: page.model.runAction(item.providerID)
                            onOptionChosen: action => page.model.runOption(item.providerID, action)
                        }
                    }
                    Component {
                        id: cardForm
                        AgentIntegrationWidgetCard {
                            item: cell.modelData
                            onToggled: on => page.model.setItemEnabled(item.providerID, on)
                            onActionTriggered: page.model.runAction(item.providerID)
                            onOptionChosen: action => page.model.runOption(item.providerID, action)
                        }
                    }
                }
                Button {
                    objectName: "ProviderSetup.RetryCleanup." + cell.modelData.providerID
                    visible: cell.modelData.showsCleanupRetry
                    flat: true
                    text: page.model.cleanupRetryTitle
                    onClicked: page.model.retryClaudeCleanup()
                    contentItem: Text { text: parent.text; color: "#0a84ff"; font.pixelSize: 12 }
                    background: Item {}
                }
            }
        }
    }
}
