import QtQuick
import QtQuick.Controls
import Velmora.Island

// The island settings page: the Dynamic Island card (switch, compact preview, side pickers,
// expanded widget picker and preview), the Live Activity card (switch, Lock Screen widget picker,
// lock-screen preview), the iPhone Duo card and the page's status line. Every text, state,
// opacity, colour and width comes from VelmoraIslandSettingsViewModel.
Item {
    id: page
    objectName: "islandSettingsPage"

    property QtObject relayModel
    readonly property alias viewModel: vm
    // On its own the page paints its background and scrolls; set false where a host page lays it
    // out at its whole height (implicitHeight) and scrolls it with the rest.
    property bool standalone: true

    anchors.fill: parent
    implicitHeight: column.implicitHeight

    VelmoraIslandSettingsViewModel {
        id: vm
        objectName: "islandSettingsViewModel"
        shown: page.visible && page.Window.window !== null && page.Window.window.visible
        publishedState: page.relayModel?.publishedState ?? null
        pageWidth: scroll.width
    }
    Binding {
        target: vm.islandPreviews
        property: "expandedContentHeight"
        value: expandedPreview.contentHeight
    }
    Binding {
        target: vm.lockScreenPreviews
        property: "lockScreenContentHeight"
        value: lockScreenPreview.contentHeight
    }

    Rectangle {
        anchors.fill: parent
        visible: page.standalone
        color: vm.card.background
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: page.standalone
        clip: true
        ScrollBar.vertical: ScrollBar { visible: page.standalone }

        Column {
            id: column
            width: scroll.width
            spacing: vm.card.pageSpacing

            Text {
                objectName: "islandSettingsStatus"
                width: column.width
                visible: vm.status.visible
                text: vm.status.text
                color: vm.status.color
                wrapMode: Text.WordWrap
                font.pixelSize: vm.card.textSize
            }

            IslandSettingsCard {
                objectName: "islandSettingsIslandCard"
                width: column.width
                style: vm.card
                title: vm.island.title

                IslandSettingsSwitch {
                    objectName: "DynamicIslandEnabledToggle"
                    style: vm.card
                    text: vm.island.toggleText
                    checked: vm.island.toggleChecked
                    enabled: vm.island.toggleEnabled
                    onToggled: vm.setDynamicIslandEnabled(checked)
                }
                Column {
                    objectName: "islandSettingsIslandBlock"
                    width: parent.width
                    spacing: vm.card.spacing
                    enabled: vm.island.blockEnabled
                    opacity: vm.island.blockOpacity

                    Text {
                        text: vm.island.minimizedText
                        color: vm.card.headingColor
                        font.pixelSize: vm.card.headingSize
                        font.weight: Font.DemiBold
                    }
                    Item {
                        width: parent.width
                        height: compactPreview.height + 2 * vm.card.compactPreviewPadding
                        CompactIslandPreview {
                            id: compactPreview
                            objectName: "iPhoneIslandSettingsPreview"
                            anchors.centerIn: parent
                            opacity: vm.island.compactPreviewOpacity
                            content: vm.islandPreviews.compact
                        }
                    }
                    Row {
                        objectName: "islandSettingsSidePickers"
                        width: parent.width
                        spacing: vm.card.columnSpacing
                        enabled: vm.island.sidesEnabled

                        IslandSettingsPicker {
                            width: (parent.width - parent.spacing) / 2
                            style: vm.card
                            pickerObjectName: "IslandLeftSidePicker"
                            title: vm.island.leftTitle
                            options: vm.island.complications
                            currentIndex: vm.island.leftIndex
                            onChosen: index => vm.chooseLeft(index)
                        }
                        IslandSettingsPicker {
                            width: (parent.width - parent.spacing) / 2
                            style: vm.card
                            pickerObjectName: "IslandRightSidePicker"
                            title: vm.island.rightTitle
                            options: vm.island.complications
                            currentIndex: vm.island.rightIndex
                            onChosen: index => vm.chooseRight(index)
                        }
                    }
                    Item {
                        width: parent.width
                        height: 1 + 2 * vm.card.dividerPadding
                        Rectangle {
                            y: vm.card.dividerPadding
                            width: parent.width
                            height: 1
                            color: vm.card.dividerColor
                        }
                    }
                    Column {
                        objectName: "islandSettingsExpandedBlock"
                        width: parent.width
                        spacing: vm.card.spacing
                        enabled: vm.island.expandedBlockEnabled
                        opacity: vm.island.expandedBlockOpacity

                        Text {
                            text: vm.island.expandedText
                            color: vm.card.headingColor
                            font.pixelSize: vm.card.headingSize
                            font.weight: Font.DemiBold
                        }
                        IslandSettingsPicker {
                            width: parent.width
                            style: vm.card
                            pickerObjectName: "IslandExpandedWidgetPicker"
                            title: vm.island.expandedWidgetText
                            options: vm.island.expandedOptions
                            currentIndex: vm.island.expandedIndex
                            onChosen: index => vm.chooseExpanded(index)
                        }
                        Item {
                            width: parent.width
                            height: expandedPreview.height
                            ExpandedIslandPreview {
                                id: expandedPreview
                                objectName: "iPhoneIslandExpandedSettingsPreview"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: vm.previewWidth
                                content: vm.islandPreviews.expanded
                                relayModel: page.relayModel
                            }
                        }
                    }
                }
            }

            IslandSettingsCard {
                objectName: "islandSettingsLiveActivityCard"
                width: column.width
                style: vm.card
                title: vm.liveActivity.title

                IslandSettingsSwitch {
                    objectName: "LiveActivityEnabledToggle"
                    style: vm.card
                    text: vm.liveActivity.toggleText
                    checked: vm.liveActivity.toggleChecked
                    enabled: vm.liveActivity.toggleEnabled
                    onToggled: vm.setLiveActivityEnabled(checked)
                }
                Column {
                    objectName: "islandSettingsLiveActivityGroup"
                    width: parent.width
                    spacing: vm.card.spacing
                    enabled: vm.liveActivity.groupEnabled
                    opacity: vm.liveActivity.groupOpacity

                    IslandSettingsPicker {
                        width: parent.width
                        style: vm.card
                        pickerObjectName: "LiveActivityWidgetPicker"
                        title: vm.liveActivity.widgetText
                        options: vm.liveActivity.options
                        currentIndex: vm.liveActivity.index
                        onChosen: index => vm.chooseLiveActivity(index)
                    }
                    Item {
                        width: parent.width
                        height: lockScreenPreview.height
                        LockScreenPreview {
                            id: lockScreenPreview
                            objectName: "islandSettingsLockScreenPreview"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: vm.previewWidth
                            // Clicks and hovering pass through the preview.
                            enabled: false
                            content: vm.lockScreenPreviews.lockScreen
                            relayModel: page.relayModel
                        }
                    }
                }
            }

            DuoIslandSettingsSection {
                objectName: "islandSettingsDuoCard"
                width: column.width
                style: vm.card
                duo: vm.duo
                relayModel: page.relayModel
            }
        }
    }
}
