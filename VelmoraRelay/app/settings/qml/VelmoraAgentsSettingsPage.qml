import QtQuick
import Velmora.App

// The Agents section's page in the settings container: the agent integrations, with the
// description in a card of its own, as stacked rows.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    // The loader takes its page's implicit height, and none while nothing is loaded.
    implicitHeight: page.implicitHeight
    VelmoraAgentViewModels { id: models; view: root.view }
    Loader {
        id: page
        width: root.width
        active: models.agentIntegrations !== null
        sourceComponent: AgentIntegrationsSettingsView { model: models.agentIntegrations }
    }
}
