import QtQuick
import QtQuick.Controls
import Velmora.ViewKit
import Velmora.Overview
import Velmora.UsageViews

// The widget settings of one surface, over the whole page: a dimmed backdrop that closes on a
// tap, and a centred card with the surface's name, a close button and the surface's section
// (the tracked chats picker, the ration grid's block finishes, or the daily budget's daylight-aware
// switch and bar finishes). The card scrolls its section
// when it does not fit. Escape closes it. Everything shown is the model's
// (VelmoraOverviewWidgetSettings).
Item {
    id: overlay
    objectName: "VelmoraOverviewWidgetSettingsOverlay"

    required property VelmoraOverviewWidgetSettings settings
    // The coordinator the work value's sheet reads its usage from.
    property QtObject relayModel: null

    visible: settings.isOpen
    // The focus lands on the close button once the overlay shows and its content is built, in
    // whichever order the two come.
    onVisibleChanged: if (visible && content.item) content.item.focusCloseButton()

    Binding {
        target: overlay.settings
        property: "overlayWidth"
        value: overlay.width
    }
    Binding {
        target: overlay.settings
        property: "overlayHeight"
        value: overlay.height
    }

    // Built only while open: a closed overlay costs the page nothing, and each opening builds the
    // section of the surface it opens for.
    Loader {
        id: content
        anchors.fill: parent
        active: overlay.settings.isOpen
        onLoaded: if (overlay.visible) content.item.focusCloseButton()
        sourceComponent: Item {
            function focusCloseButton() { closeButton.forceActiveFocus() }

            Rectangle {
                objectName: "OverviewWidgetSettings.Backdrop"
                anchors.fill: parent
                color: overlay.settings.backdropColor
                Accessible.ignored: true

                // A mouse area, not a tap handler: a press the card above takes never reaches it.
                MouseArea {
                    anchors.fill: parent
                    onClicked: overlay.settings.close()
                }
            }

            Rectangle {
                id: card
                objectName: overlay.settings.cardObjectName
                anchors.centerIn: parent
                width: overlay.settings.cardWidth
                height: overlay.settings.cardHeight(column.implicitHeight)
                radius: 24
                color: overlay.settings.cardColor
                border.color: overlay.settings.borderColor
                border.width: 1
                Accessible.role: Accessible.Dialog
                Accessible.name: overlay.settings.heading
                Keys.onEscapePressed: overlay.settings.close()

                // Taps on the card stay on the card.
                MouseArea {
                    anchors.fill: parent
                }

                Flickable {
                    id: scroll
                    objectName: "OverviewWidgetSettings.Scroll"
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: column.implicitHeight
                    interactive: overlay.settings.scrolls(column.implicitHeight)
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.vertical: ScrollBar {
                        visible: scroll.interactive
                    }

                    Column {
                        id: column
                        width: scroll.width

                        Item {
                            width: parent.width
                            height: 76

                            Text {
                                objectName: "OverviewWidgetSettings.Heading"
                                anchors.left: parent.left
                                anchors.leftMargin: 20
                                anchors.right: closeButton.left
                                anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                text: overlay.settings.heading
                                color: overlay.settings.textColor
                                font.family: Qt.application.font.family
                                font.pixelSize: 20
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                Accessible.role: Accessible.Heading
                            }
                            Item {
                                id: closeButton
                                objectName: "OverviewWidgetSettings.Close"
                                anchors.right: parent.right
                                anchors.rightMargin: 20
                                anchors.verticalCenter: parent.verticalCenter
                                width: 36
                                height: 36
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: overlay.settings.closeLabel
                                Accessible.onPressAction: overlay.settings.close()
                                Keys.onSpacePressed: overlay.settings.close()
                                Keys.onReturnPressed: overlay.settings.close()
                                Keys.onEscapePressed: overlay.settings.close()

                                Image {
                                    anchors.centerIn: parent
                                    width: 18
                                    height: 18
                                    sourceSize: Qt.size(36, 36)
                                    source: overlay.settings.closeIcon
                                }
                                VelmoraOverviewFocusRing {
                                    control: closeButton
                                    radius: 18
                                }
                                TapHandler {
                                    onTapped: overlay.settings.close()
                                }
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: overlay.settings.dividerColor
                        }

                        // Tracked chats.
                        Column {
                            objectName: "OverviewWidgetSettings.TrackedChats"
                            visible: overlay.settings.section === "trackedChats"
                            width: parent.width
                            padding: 20
                            spacing: 14

                            Text {
                                text: overlay.settings.trackedChatsHeading
                                color: overlay.settings.textColor
                                font.family: Qt.application.font.family
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Row {
                                objectName: "OverviewWidgetSettings.TaskView"
                                enabled: overlay.settings.trackedChatsPickerEnabled
                                opacity: VelmoraOverviewChrome.enabledOpacity(enabled)
                                spacing: 2
                                Accessible.role: Accessible.PageTabList
                                Accessible.name: overlay.settings.trackedChatsPickerLabel

                                Repeater {
                                    model: overlay.settings.trackedChatsSegments
                                    delegate: Rectangle {
                                        id: segment
                                        required property var modelData
                                        objectName: modelData.objectName
                                        width: segmentText.implicitWidth + 28
                                        height: 28
                                        radius: 8
                                        color: modelData.fillColor
                                        border.color: overlay.settings.dividerColor
                                        border.width: 1
                                        activeFocusOnTab: parent.enabled
                                        Accessible.role: Accessible.PageTab
                                        Accessible.name: modelData.title
                                        Accessible.checked: modelData.selected
                                        Accessible.onPressAction: overlay.settings.chooseTrackedChatsTab(modelData.rawValue)
                                        Keys.onSpacePressed: overlay.settings.chooseTrackedChatsTab(modelData.rawValue)

                                        Text {
                                            id: segmentText
                                            anchors.centerIn: parent
                                            text: segment.modelData.title
                                            color: segment.modelData.textColor
                                            font.family: Qt.application.font.family
                                            font.pixelSize: 12
                                            font.weight: Font.DemiBold
                                        }
                                        VelmoraOverviewFocusRing {
                                            control: segment
                                            radius: 8
                                        }
                                        TapHandler {
                                            onTapped: overlay.settings.chooseTrackedChatsTab(segment.modelData.rawValue)
                                        }
                                    }
                                }
                            }
                            Text {
                                width: overlay.settings.sectionTextWidth
                                text: overlay.settings.trackedChatsExplanation
                                color: overlay.settings.secondaryColor
                                font.family: Qt.application.font.family
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                            Row {
                                objectName: "OverviewWidgetSettings.Updating"
                                visible: overlay.settings.showsUpdatingRow
                                spacing: 8

                                BusyIndicator {
                                    width: 16
                                    height: 16
                                    running: parent.visible
                                }
                                Text {
                                    text: overlay.settings.updatingText
                                    color: overlay.settings.secondaryColor
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 12
                                }
                            }
                            Text {
                                objectName: "OverviewWidgetSettings.Unavailable"
                                visible: overlay.settings.showsUnavailableMessage
                                width: overlay.settings.sectionTextWidth
                                text: overlay.settings.unavailableMessageText
                                color: overlay.settings.secondaryColor
                                font.family: Qt.application.font.family
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                            Text {
                                objectName: "OverviewWidgetSettings.Error"
                                visible: overlay.settings.showsError
                                width: overlay.settings.sectionTextWidth
                                text: overlay.settings.trackedChatsError
                                color: overlay.settings.errorColor
                                font.family: Qt.application.font.family
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                        }

                        // The daily budget: the daylight-aware chart switch, when the host offers the
                        // setting, and the weekly budget bar finishes.
                        Column {
                            objectName: "OverviewWidgetSettings.Allowance"
                            visible: overlay.settings.section === "allowance"
                            width: parent.width
                            padding: 20
                            spacing: 20

                            Column {
                                visible: overlay.settings.showsDaylightToggle
                                spacing: 8

                                VelmoraSwitch {
                                    id: daylight
                                    objectName: "OverviewWidgetSettings.Daylight"
                                    width: overlay.settings.sectionTextWidth
                                    leftPadding: 0
                                    text: overlay.settings.daylightToggleTitle
                                    checked: overlay.settings.daylightAware
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 13
                                    textColor: overlay.settings.textColor
                                    Accessible.name: text
                                    onToggled: {
                                        overlay.settings.chooseDaylightAware(checked)
                                        // The switch shows the stored setting, whatever the host made of it.
                                        checked = Qt.binding(() => overlay.settings.daylightAware)
                                    }
                                }
                                Text {
                                    width: overlay.settings.sectionTextWidth
                                    text: overlay.settings.daylightToggleNote
                                    color: overlay.settings.secondaryColor
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                }
                            }
                            Column {
                                objectName: "WidgetAppearance.BarFinishes"
                                spacing: 8

                                Text {
                                    text: overlay.settings.barFinishesHeading
                                    color: overlay.settings.textColor
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                }
                                Grid {
                                    columns: 2
                                    columnSpacing: 8
                                    rowSpacing: 8

                                    Repeater {
                                        model: overlay.settings.barFinishes
                                        delegate: Rectangle {
                                            id: finish
                                            required property var modelData
                                            objectName: modelData.objectName
                                            width: overlay.settings.blockTileWidth
                                            height: overlay.settings.finishTileHeight(finishTitle.implicitHeight)
                                            radius: 10
                                            color: modelData.fillColor
                                            border.color: modelData.borderColor
                                            border.width: modelData.borderWidth
                                            activeFocusOnTab: true
                                            Accessible.role: Accessible.RadioButton
                                            Accessible.name: modelData.accessibleName
                                            Accessible.description: modelData.accessibleValue
                                            Accessible.checked: modelData.selected
                                            Accessible.onPressAction: overlay.settings.chooseBarFinish(modelData.rawValue)
                                            Keys.onSpacePressed: overlay.settings.chooseBarFinish(modelData.rawValue)
                                            Keys.onReturnPressed: overlay.settings.chooseBarFinish(modelData.rawValue)

                                            Row {
                                                id: sample
                                                x: 8
                                                anchors.verticalCenter: parent.verticalCenter
                                                spacing: 3
                                                Accessible.ignored: true

                                                Repeater {
                                                    model: finish.modelData.bars
                                                    delegate: CodexDailyBudgetBarItem {
                                                        required property var modelData
                                                        width: 9
                                                        height: 30
                                                        input: modelData
                                                    }
                                                }
                                            }
                                            Text {
                                                id: finishTitle
                                                anchors.left: sample.right
                                                anchors.leftMargin: 8
                                                anchors.right: parent.right
                                                anchors.rightMargin: 8
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: finish.modelData.title
                                                color: overlay.settings.textColor
                                                font.family: Qt.application.font.family
                                                font.pixelSize: 11
                                                font.weight: Font.DemiBold
                                                wrapMode: Text.Wrap
                                            }
                                            Image {
                                                visible: finish.modelData.showsCheckmark
                                                anchors.right: parent.right
                                                anchors.top: parent.top
                                                anchors.margins: 5
                                                width: 12
                                                height: 12
                                                sourceSize: Qt.size(24, 24)
                                                source: overlay.settings.checkmarkIcon
                                            }
                                            VelmoraOverviewFocusRing {
                                                control: finish
                                                radius: 10
                                            }
                                            TapHandler {
                                                onTapped: overlay.settings.chooseBarFinish(finish.modelData.rawValue)
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        // The work value's provider and plan: the work value's own settings sheet.
                        Column {
                            objectName: "OverviewWidgetSettings.WorkValue"
                            visible: overlay.settings.section === "workValue"
                            width: parent.width
                            padding: 20

                            Loader {
                                objectName: "OverviewWidgetSettings.WorkValueSheet"
                                active: parent.visible
                                width: overlay.settings.sectionTextWidth
                                source: overlay.settings.workValueSheetURL
                                onLoaded: {
                                    item.width = Qt.binding(() => overlay.settings.sectionTextWidth)
                                    item.relayModel = Qt.binding(() => overlay.relayModel)
                                    item.showsHeading = false
                                }
                            }
                        }

                        // The ration grid's block finishes.
                        Column {
                            objectName: "OverviewWidgetSettings.BlockStyle"
                            visible: overlay.settings.section === "blockStyle"
                            width: parent.width
                            padding: 20
                            spacing: 8

                            Text {
                                text: overlay.settings.blockStyleHeading
                                color: overlay.settings.textColor
                                font.family: Qt.application.font.family
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                            Grid {
                                id: tiles
                                columns: 2
                                columnSpacing: 8
                                rowSpacing: 8

                                Repeater {
                                    model: overlay.settings.blockStyles
                                    delegate: Rectangle {
                                        id: tile
                                        required property var modelData
                                        objectName: modelData.objectName
                                        width: overlay.settings.blockTileWidth
                                        height: 64
                                        radius: 12
                                        color: VelmoraOverviewChrome.buttonFill
                                        border.color: modelData.borderColor
                                        border.width: 1.5
                                        activeFocusOnTab: true
                                        Accessible.role: Accessible.RadioButton
                                        Accessible.name: modelData.title
                                        Accessible.checked: modelData.selected
                                        Accessible.onPressAction: overlay.settings.chooseBlockStyle(modelData.rawValue)
                                        Keys.onSpacePressed: overlay.settings.chooseBlockStyle(modelData.rawValue)
                                        Keys.onReturnPressed: overlay.settings.chooseBlockStyle(modelData.rawValue)

                                        Grid {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            y: 12
                                            columns: 3
                                            spacing: 2

                                            Repeater {
                                                model: tile.modelData.blocks
                                                delegate: Rectangle {
                                                    required property var modelData
                                                    width: 8
                                                    height: 8
                                                    radius: 1.5
                                                    color: modelData.color
                                                    border.color: modelData.color
                                                    border.width: modelData.borderWidth
                                                }
                                            }
                                        }
                                        Text {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            anchors.bottom: parent.bottom
                                            anchors.bottomMargin: 10
                                            text: tile.modelData.title
                                            color: overlay.settings.textColor
                                            font.family: Qt.application.font.family
                                            font.pixelSize: 12
                                        }
                                        VelmoraOverviewFocusRing {
                                            control: tile
                                            radius: 12
                                        }
                                        TapHandler {
                                            onTapped: overlay.settings.chooseBlockStyle(tile.modelData.rawValue)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
