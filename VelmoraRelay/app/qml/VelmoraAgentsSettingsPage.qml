import QtQuick
import Velmora.App

// The Agents section's page in the settings container: the agent integrations, with the
// description in a card of its own, as stacked rows.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: page.implicitHeight
    VelmoraAgentViewModels { id: models; view: root.view }
    AgentIntegrationsSettingsView {
        id: page
        visible: models.agentIntegrations !== null
        width: root.width
        model: models.agentIntegrations
    }
}
