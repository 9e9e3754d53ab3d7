import QtQuick
import Velmora.App

// The main window's sidebar column on every page but the Tidewarden page: the provider sidebar
// (with the remote computer header and the account footer), or the settings list on the settings
// page.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    objectName: "VelmoraMainWindowSidebar"

    VelmoraAgentViewModels { id: models; view: root.view }
    VelmoraUpwardAccountMenuModel { id: accountMenu; view: root.view }

    VelmoraMainSidebar {
        anchors.fill: parent
        model: models.mainSidebar
        providers: models.providerSidebar
        accountMenu: accountMenu
        settingsSidebar: Component {
            VelmoraSettingsSidebar { model: models.settingsContainer }
        }
    }
}
