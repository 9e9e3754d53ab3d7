import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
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
        VelmoraSwitch {
            objectName: "Onboarding.ProviderPillView"
            text: page.model.pillViewTitle
            font.pixelSize: 11
            checked: page.model.showsProviderPills
            onToggled: page.model.showsProviderPills = checked
        }
    }

    Item {
        objectName: "AgentIntegrationsSettings.Description"
        visible: page.model.showsDescription
        Layout.fillWidth: true
        implicitHeight: descriptionLayout.implicitHeight
        // With a separate card, the text sits in a card of its own.
        VelmoraContainerChrome {
            anchors.fill: parent
            visible: page.model.separateDescriptionCard
            shape: VelmoraGeometry.roundedRectangle(24)
        }
        ColumnLayout {
            id: descriptionLayout
            width: parent.width
            Text {
                id: description
                Layout.fillWidth: true
                Layout.margins: page.model.descriptionInset
                text: page.model.descriptionText
                color: VelmoraMainWindowStyle.secondaryText
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }

    RowLayout {
        objectName: "AgentIntegrationsSettings.QANote"
        visible: page.model.showsQANote
        Layout.fillWidth: true
        spacing: 6
        VelmoraSymbolIcon { name: "lock.shield"; color: VelmoraMainWindowStyle.secondaryText; Layout.preferredWidth: 12; Layout.preferredHeight: 12 }
        Text {
            Layout.fillWidth: true
            text: page.model.qaNoteText
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
    }

    Flow {
        id: items
        objectName: "AgentIntegrationsSettings.Items"
        Layout.fillWidth: true
        spacing: page.model.itemSpacing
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
                    active: cell.modelData.isRow
                    visible: active
                    sourceComponent: AgentIntegrationProviderRow {
                        item: cell.modelData
                        onToggled: on => page.model.setItemEnabled(item.providerID, on)
                        onActionTriggered: page.model.runAction(item.providerID)
                        onOptionChosen: action => page.model.runOption(item.providerID, action)
                    }
                }
                Loader {
                    width: parent.width
                    active: cell.modelData.isPill
                    visible: active
                    sourceComponent: AgentIntegrationPill {
                        item: cell.modelData
                        onToggled: on => page.model.setItemEnabled(item.providerID, on)
                        onActionTriggered: page.model.runAction(item.providerID)
                        onOptionChosen: action => page.model.runOption(item.providerID, action)
                    }
                }
                Loader {
                    width: parent.width
                    active: cell.modelData.isCard
                    visible: active
                    sourceComponent: AgentIntegrationWidgetCard {
                        item: cell.modelData
                        onToggled: on => page.model.setItemEnabled(item.providerID, on)
                        onActionTriggered: page.model.runAction(item.providerID)
                        onOptionChosen: action => page.model.runOption(item.providerID, action)
                    }
                }
                Button {
                    objectName: cell.modelData.retryCleanupObjectName
                    visible: cell.modelData.showsCleanupRetry
                    flat: true
                    text: page.model.cleanupRetryTitle
                    onClicked: page.model.retryClaudeCleanup()
                    contentItem: Text { text: parent.text; color: VelmoraMainWindowStyle.accent; font.pixelSize: 12 }
                    background: Item {}
                }
            }
        }
    }
}
