import QtQuick
import Velmora.App

// The General section's page in the settings container.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: general.implicitHeight
    VelmoraAgentViewModels { id: models; view: root.view }
    VelmoraGeneralSettingsView {
        id: general
        width: root.width
        model: models.generalSettings
    }
}
