import QtQuick
import Velmora.App
import Velmora.Island
import Velmora.NotchShelf

// The Notch section's page in the settings container: the shelf's card over the island
// preferences editor, which VelmoraNotchSettingsPageModel sets up for this computer (its preview
// state, its drafts, the publication after a save, no animation).
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: column.implicitHeight

    VelmoraNotchSettingsPageModel {
        id: page
        view: root.view
        islandSettings: island.viewModel
    }

    Column {
        id: column
        width: root.width
        spacing: page.spacing

        IslandSettingsCard {
            objectName: "VelmoraNotchSettingsCard"
            width: column.width
            style: island.viewModel.card
            title: page.cardTitle

            NotchSettingsView {
                width: parent.width
                controller: root.view.notchShelfController
            }
        }
        Item {
            objectName: "VelmoraNotchIslandSettings"
            width: column.width
            height: island.implicitHeight
            VelmoraIslandSettingsView {
                id: island
                standalone: false
            }
        }
    }
}
