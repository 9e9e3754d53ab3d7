import QtQuick
import QtQuick.Controls
import Velmora.Board

// The board options beside the page: view mode, card size, bucket alignment, background, and the
// worktree scan. The page shows a change at once: both share the page model's settings.
Flickable {
    id: sidebar
    objectName: "VelmoraBoardOptionsSidebar"

    required property VelmoraBoardPageModel page

    contentHeight: options.height + 24
    clip: true

    Column {
        id: options
        x: 14
        y: 12
        width: sidebar.width - 28
        spacing: 14

        Repeater {
            model: sidebar.page.optionGroups
            delegate: Column {
                id: group
                required property var modelData
                width: options.width
                spacing: 6
                objectName: modelData.objectName

                Text {
                    text: group.modelData.title
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: sidebar.page.secondaryTextColor
                }
                Flow {
                    width: group.width
                    spacing: 6
                    Repeater {
                        model: group.modelData.options
                        delegate: VelmoraBoardProviderChip {
                            required property var modelData
                            chip: modelData
                            onChosen: (raw) => sidebar.page.chooseOption(group.modelData.key, raw)
                        }
                    }
                }
            }
        }

        Button {
            objectName: "VelmoraBoardScanWorktrees"
            text: sidebar.page.scanNowText
            enabled: sidebar.page.canScan
            onClicked: sidebar.page.scanNow()
        }
    }
}
