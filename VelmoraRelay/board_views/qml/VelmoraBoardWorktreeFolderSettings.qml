import QtQuick
import QtQuick.Controls
import Velmora.Board

// The page's own worktree folder settings (buckets presentation, for a page built with its inline
// configuration): a toggle row "Worktree folders" with the folder count and, while open, "Scan now"
// and "Add folder…", the agent tools' own folders, the scan folders with "Remove from scan" (or a
// hint without any) and the folder access message. The buttons call the page's folder actions.
Rectangle {
    id: card
    objectName: "VelmoraBoardWorktreeFolderSettings"

    required property VelmoraBoardPageModel page

    height: column.height + 18
    radius: 8
    color: card.page.cardLayoutBackground
    border.color: card.page.cardLayoutStroke
    border.width: 1

    Column {
        id: column
        x: 12
        y: 9
        width: card.width - 24

        Item {
            id: toggle
            objectName: "VelmoraBoardWorktreeFolders"
            width: column.width
            height: toggleRow.height
            Accessible.role: Accessible.Button
            Accessible.name: card.page.folderSettingsTexts.title
            Accessible.description: card.page.folderSettingsTexts.hint
            Accessible.onPressAction: card.page.isWorktreeConfigurationExpanded = !card.page.isWorktreeConfigurationExpanded

            Row {
                id: toggleRow
                spacing: 8
                Item {
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                    VelmoraBoardSymbol {
                        anchors.centerIn: parent
                        name: card.page.folderSettingsChevron
                        color: card.page.secondaryTextColor
                        size: 11
                    }
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    VelmoraBoardSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: card.page.folderSettingsTexts.symbol
                        color: card.page.primaryTextColor
                        size: 14
                    }
                    Text {
                        text: card.page.folderSettingsTexts.title
                        font.family: Qt.application.font.family
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: card.page.primaryTextColor
                    }
                }
                Text {
                    objectName: "VelmoraBoardWorktreeFolderCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.page.folderSettingsCountText
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: card.page.secondaryTextColor
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.page.isWorktreeConfigurationExpanded = !card.page.isWorktreeConfigurationExpanded
            }
        }

        Column {
            objectName: "VelmoraBoardWorktreeFoldersContent"
            visible: card.page.isWorktreeConfigurationExpanded
            width: column.width
            topPadding: 10
            spacing: 10

            Row {
                anchors.right: parent.right
                spacing: 10
                Button {
                    objectName: "VelmoraBoardScanWorktrees"
                    text: card.page.folderSettingsTexts.scan
                    enabled: card.page.canScan
                    onClicked: card.page.scanNow()
                }
                Button {
                    objectName: "VelmoraBoardAddWorktreeDirectory"
                    text: card.page.folderSettingsTexts.addFolder
                    highlighted: true
                    enabled: card.page.canAddFolder
                    onClicked: card.page.addFolder()
                }
            }

            Column {
                visible: card.page.showsProviderFolders
                width: column.width
                spacing: 10
                Text {
                    text: card.page.folderSettingsTexts.providerCaption
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: card.page.secondaryTextColor
                }
                Repeater {
                    model: card.page.providerFolderRows
                    delegate: VelmoraBoardProviderFolderRow {
                        required property var modelData
                        width: column.width
                        page: card.page
                        row: modelData
                    }
                }
                Text {
                    width: column.width
                    wrapMode: Text.Wrap
                    text: card.page.folderSettingsTexts.providerNote
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: card.page.secondaryTextColor
                }
            }

            Repeater {
                model: card.page.folderRows
                delegate: Item {
                    id: folderRow
                    required property var modelData
                    objectName: modelData.objectName
                    width: column.width
                    height: card.page.folderRowHeight(folderText.height, removeButton.height)
                    VelmoraBoardSymbol {
                        id: folderSymbol
                        anchors.verticalCenter: parent.verticalCenter
                        name: folderRow.modelData.symbol
                        color: folderRow.modelData.symbolColor
                        size: 14
                    }
                    Column {
                        id: folderText
                        anchors.left: folderSymbol.right
                        anchors.leftMargin: 8
                        anchors.right: removeButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: folderRow.modelData.name
                            font.family: Qt.application.font.family
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: card.page.primaryTextColor
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: folderRow.modelData.path
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            color: card.page.secondaryTextColor
                        }
                    }
                    Button {
                        id: removeButton
                        objectName: folderRow.modelData.removeObjectName
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.page.folderSettingsTexts.remove
                        enabled: card.page.canRemoveFolder
                        onClicked: card.page.removeFolder(folderRow.modelData.id)
                    }
                }
            }
            Text {
                objectName: "VelmoraBoardNoWorktreeFolders"
                visible: card.page.showsNoFoldersHint
                width: column.width
                wrapMode: Text.Wrap
                text: card.page.folderSettingsTexts.noFolders
                font.family: Qt.application.font.family
                font.pixelSize: 13
                color: card.page.secondaryTextColor
            }
            Text {
                objectName: "VelmoraBoardWorktreeAccessMessage"
                visible: card.page.showsAccessMessage
                width: column.width
                wrapMode: Text.Wrap
                text: card.page.accessMessage
                font.family: Qt.application.font.family
                font.pixelSize: 12
                color: card.page.secondaryTextColor
            }
        }
    }
}
