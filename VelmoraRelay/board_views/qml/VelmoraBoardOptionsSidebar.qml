import QtQuick
import QtQuick.Controls
import Velmora.Board

// The board options beside the page: back to the Overview, then the worktree folders (add, scan,
// remove), the card size, the view mode, bucket alignment and background, and the card fields.
// The page shows a change at once: both read the same stored settings and presentation.
Item {
    id: sidebar
    objectName: "VelmoraBoardOptionsSidebar"

    required property VelmoraBoardPageModel page

    Accessible.role: Accessible.Pane

    Item {
        id: back
        objectName: "VelmoraBoardBackToOverview"
        width: parent.width
        height: backRow.height + 24
        Accessible.role: Accessible.Button
        Accessible.name: sidebar.page.sidebarTexts.back
        Accessible.description: sidebar.page.sidebarTexts.backHint

        Row {
            id: backRow
            x: 14
            y: 12
            spacing: 6
            VelmoraBoardSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: sidebar.page.sidebarSymbols.back
                color: sidebar.page.primaryTextColor
                size: 14
            }
            Text {
                text: sidebar.page.sidebarTexts.back
                font.family: Qt.application.font.family
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: sidebar.page.primaryTextColor
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: sidebar.page.showOverview()
        }
    }

    Rectangle {
        id: backDivider
        anchors.top: back.bottom
        width: parent.width
        height: 1
        color: sidebar.page.dividerColor
    }

    Flickable {
        id: scroller
        objectName: "VelmoraBoardOptionsScroll"
        anchors.top: backDivider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: options.height + 14
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: options
            x: 14
            width: scroller.width - 28

            // Header: "Kanban Options" and the reset button.
            Item {
                width: options.width
                height: headerRow.height + 24
                Row {
                    id: headerRow
                    y: 12
                    spacing: 8
                    VelmoraBoardSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: sidebar.page.sidebarSymbols.header
                        color: sidebar.page.primaryTextColor
                        size: 14
                    }
                    Text {
                        objectName: "VelmoraBoardOptionsTitle"
                        text: sidebar.page.sidebarTexts.header
                        font.family: Qt.application.font.family
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: sidebar.page.primaryTextColor
                    }
                }
                Item {
                    objectName: "VelmoraBoardCardLayoutReset"
                    anchors.right: parent.right
                    anchors.verticalCenter: headerRow.verticalCenter
                    width: 22
                    height: 22
                    Accessible.role: Accessible.Button
                    Accessible.name: sidebar.page.sidebarTexts.resetLabel
                    ToolTip.text: sidebar.page.sidebarTexts.resetHelp
                    ToolTip.visible: resetHover.hovered
                    HoverHandler { id: resetHover }
                    VelmoraBoardSymbol {
                        anchors.centerIn: parent
                        name: sidebar.page.sidebarSymbols.reset
                        color: sidebar.page.secondaryTextColor
                        size: 14
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sidebar.page.resetCardLayout()
                    }
                }
            }

            Rectangle { width: options.width; height: 1; color: sidebar.page.dividerColor }

            // Worktree folders.
            VelmoraBoardSectionHeader {
                objectName: "VelmoraBoardWorktreeFolders"
                width: options.width
                page: sidebar.page
                title: sidebar.page.sidebarTexts.folders
                symbol: sidebar.page.sidebarSymbols.folders
                expanded: sidebar.page.isWorktreeConfigurationExpanded
                showsCount: true
                countText: sidebar.page.folderCountText
                onToggled: sidebar.page.isWorktreeConfigurationExpanded = !sidebar.page.isWorktreeConfigurationExpanded
            }
            Column {
                objectName: "VelmoraBoardWorktreeFoldersContent"
                visible: sidebar.page.isWorktreeConfigurationExpanded
                width: options.width
                spacing: 10
                bottomPadding: 10

                Row {
                    spacing: 8
                    Button {
                        objectName: "VelmoraBoardAddWorktreeDirectory"
                        text: sidebar.page.sidebarTexts.addFolder
                        enabled: sidebar.page.canAddFolder
                        onClicked: sidebar.page.addFolder()
                    }
                    Button {
                        objectName: "VelmoraBoardScanWorktrees"
                        text: sidebar.page.sidebarTexts.scan
                        enabled: sidebar.page.canScan
                        onClicked: sidebar.page.scanNow()
                    }
                }

                Column {
                    visible: sidebar.page.showsProviderFolders
                    width: options.width
                    spacing: 8
                    Text {
                        text: sidebar.page.sidebarTexts.providerCaption
                        font.family: Qt.application.font.family
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: sidebar.page.secondaryTextColor
                    }
                    Repeater {
                        model: sidebar.page.providerFolderRows
                        delegate: VelmoraBoardProviderFolderRow {
                            required property var modelData
                            width: options.width
                            page: sidebar.page
                            row: modelData
                        }
                    }
                    Text {
                        width: options.width
                        wrapMode: Text.Wrap
                        text: sidebar.page.sidebarTexts.providerNote
                        font.family: Qt.application.font.family
                        font.pixelSize: 11
                        color: sidebar.page.secondaryTextColor
                    }
                }

                Repeater {
                    model: sidebar.page.folderRows
                    delegate: Item {
                        id: folderRow
                        required property var modelData
                        objectName: modelData.objectName
                        width: options.width
                        height: folderText.height
                        VelmoraBoardSymbol {
                            id: folderSymbol
                            y: 1
                            name: folderRow.modelData.symbol
                            color: folderRow.modelData.symbolColor
                            size: 13
                        }
                        Column {
                            id: folderText
                            anchors.left: folderSymbol.right
                            anchors.leftMargin: 7
                            anchors.right: removeButton.left
                            anchors.rightMargin: 4
                            spacing: 2
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: folderRow.modelData.name
                                font.family: Qt.application.font.family
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: sidebar.page.primaryTextColor
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                text: folderRow.modelData.path
                                font.family: Qt.application.font.family
                                font.pixelSize: 11
                                color: sidebar.page.secondaryTextColor
                            }
                        }
                        Item {
                            id: removeButton
                            objectName: folderRow.modelData.removeObjectName
                            anchors.right: parent.right
                            width: 18
                            height: 18
                            enabled: sidebar.page.canRemoveFolder
                            Accessible.role: Accessible.Button
                            Accessible.name: folderRow.modelData.removeLabel
                            ToolTip.text: sidebar.page.sidebarTexts.removeHelp
                            ToolTip.visible: removeHover.hovered
                            HoverHandler { id: removeHover }
                            VelmoraBoardSymbol {
                                anchors.centerIn: parent
                                name: sidebar.page.sidebarSymbols.remove
                                color: sidebar.page.secondaryTextColor
                                size: 14
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: sidebar.page.removeFolder(folderRow.modelData.id)
                            }
                        }
                    }
                }
                Text {
                    objectName: "VelmoraBoardNoWorktreeFolders"
                    visible: sidebar.page.showsNoFoldersHint
                    width: options.width
                    wrapMode: Text.Wrap
                    text: sidebar.page.sidebarTexts.noFolders
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: sidebar.page.secondaryTextColor
                }
                Text {
                    objectName: "VelmoraBoardWorktreeAccessMessage"
                    visible: sidebar.page.showsAccessMessage
                    width: options.width
                    wrapMode: Text.Wrap
                    text: sidebar.page.accessMessage
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: sidebar.page.secondaryTextColor
                }
            }

            Rectangle { width: options.width; height: 1; color: sidebar.page.dividerColor }

            // Card size.
            VelmoraBoardSectionHeader {
                objectName: "VelmoraBoardCardSizeSection"
                width: options.width
                page: sidebar.page
                title: sidebar.page.sidebarTexts.cardSize
                symbol: sidebar.page.sidebarSymbols.cardSize
                expanded: sidebar.page.isCardSizeExpanded
                onToggled: sidebar.page.isCardSizeExpanded = !sidebar.page.isCardSizeExpanded
            }
            Column {
                visible: sidebar.page.isCardSizeExpanded
                width: options.width
                spacing: 7
                bottomPadding: 10
                Text {
                    width: options.width
                    wrapMode: Text.Wrap
                    text: sidebar.page.sidebarTexts.cardSizeDescription
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: sidebar.page.secondaryTextColor
                }
                Flow {
                    objectName: "VelmoraBoardCardSize"
                    width: options.width
                    spacing: 6
                    Repeater {
                        model: sidebar.page.cardSizeOptions
                        delegate: VelmoraBoardProviderChip {
                            required property var modelData
                            chip: modelData
                            onChosen: (raw) => sidebar.page.setCardSize(raw)
                        }
                    }
                }
            }

            Rectangle { width: options.width; height: 1; color: sidebar.page.dividerColor }

            // View mode, bucket alignment and background.
            Column {
                width: options.width
                spacing: 12
                topPadding: 12
                bottomPadding: 12
                Repeater {
                    model: sidebar.page.displayOptionGroups
                    delegate: Column {
                        id: group
                        required property var modelData
                        width: options.width
                        spacing: 6
                        Text {
                            text: group.modelData.title
                            font.family: Qt.application.font.family
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: sidebar.page.primaryTextColor
                        }
                        Text {
                            width: group.width
                            wrapMode: Text.Wrap
                            text: group.modelData.description
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            color: sidebar.page.secondaryTextColor
                        }
                        Flow {
                            objectName: group.modelData.objectName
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
            }

            Rectangle { width: options.width; height: 1; color: sidebar.page.dividerColor }

            // Card fields.
            VelmoraBoardSectionHeader {
                objectName: "VelmoraBoardCardFieldsSection"
                width: options.width
                page: sidebar.page
                title: sidebar.page.sidebarTexts.cardFields
                symbol: sidebar.page.sidebarSymbols.cardFields
                expanded: sidebar.page.isCardFieldsExpanded
                onToggled: sidebar.page.isCardFieldsExpanded = !sidebar.page.isCardFieldsExpanded
            }
            Column {
                objectName: "VelmoraBoardCardFieldRows"
                visible: sidebar.page.isCardFieldsExpanded
                width: options.width
                Repeater {
                    model: sidebar.page.isCardFieldsExpanded ? sidebar.page.cardFields : null
                    delegate: VelmoraBoardCardFieldRow {
                        width: options.width
                        page: sidebar.page
                        fields: sidebar.page.cardFields
                    }
                }
            }
        }
    }
}
