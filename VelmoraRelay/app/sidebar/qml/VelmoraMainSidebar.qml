import QtQuick
import QtQuick.Layouts
import Velmora.App

// The main window's sidebar column: the worktree sidebar on the Tidewarden page, the reset
// planner's sidebar while the planner is shown, the settings list on the settings page, else the
// provider sidebar (under the remote computer header while another computer is shown); every
// variant but the settings list ends with the account footer. `model` is a
// VelmoraMainSidebarModel, `providers` a VelmoraProviderSidebarModel; the other sidebars are
// components their pages supply.
ColumnLayout {
    id: column
    property var model
    property var providers
    // The account footer's menu (a VelmoraUpwardAccountMenuModel), if any.
    property var accountMenu
    property Component settingsSidebar
    property Component worktreeSidebar
    property Component resetPlannerSidebar
    signal accountMenuRequested()

    objectName: "VelmoraMainSidebar"
    spacing: 0

    Connections {
        target: column.providers
        ignoreUnknownSignals: true
        function onSetUpAgentsRequested() { column.model.setUpAgents() }
    }

    Loader {
        objectName: "VelmoraMainSidebar.Content"
        Layout.fillWidth: true
        Layout.fillHeight: true
        sourceComponent: column.model.content === "settings" ? column.settingsSidebar
                       : column.model.content === "worktrees" ? column.worktreeSidebar
                       : column.model.content === "resetPlanner" ? column.resetPlannerSidebar
                       : generalSidebar
    }
    VelmoraUpwardAccountMenuControl {
        visible: column.model.showsAccountFooter
        Layout.fillWidth: true
        model: column.model
        menuModel: column.accountMenu
        onAccountMenuRequested: column.accountMenuRequested()
    }

    Component {
        id: generalSidebar
        ColumnLayout {
            spacing: 0
            VelmoraRemoteComputerHeader {
                visible: column.model.showsRemoteHeader
                Layout.fillWidth: true
                model: column.model
            }
            Rectangle {
                objectName: "VelmoraRemoteComputerHeader.Divider"
                visible: column.model.showsRemoteHeader
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: VelmoraMainWindowStyle.faintDivider
            }
            // Without a coordinator (a window built for a test) there is no provider list.
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: column.providers !== null && column.providers !== undefined
                sourceComponent: VelmoraProviderSidebar { model: column.providers }
            }
        }
    }
}
