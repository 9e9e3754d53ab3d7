import QtQuick
import QtQuick.Layouts
import Velmora.Account
import Velmora.ViewKit
// The computer connections panel: whether this computer is available to the account, the
// computers that publish to it (rows, or tiles when `showsDeviceGrid`), their options (rename,
// revoke) and the two dialogs that confirm them. `session` is the account session.
Item {
    id: panel
    property QtObject session
    property bool showsDeviceGrid: false
    readonly property VelmoraRelaySettingsViewModel model: viewModel
    objectName: "VelmoraRelaySettingsView"
    implicitWidth: 400
    implicitHeight: stack.implicitHeight

    VelmoraRelaySettingsViewModel {
        id: viewModel
        session: panel.session
        showsDeviceGrid: panel.showsDeviceGrid
    }
    readonly property var texts: viewModel.texts
    readonly property var styles: viewModel.styles

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 12

        // The status lines lie straight over the window's atmosphere: on a plate of their own, so
        // that their green, orange and red (and the secondary grey) read whatever shows behind.
        VelmoraMessageBacking {
            objectName: "VelmoraRelaySettingsView.Status"
            visible: viewModel.showsStatusHeader
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Image {
                    visible: viewModel.showsStatusSymbol
                    source: viewModel.statusSymbol
                    sourceSize.width: 14
                    sourceSize.height: 14
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                VelmoraAccountProgressDot {
                    visible: viewModel.showsProgress
                    dotColor: panel.styles.secondaryText
                }
                Text {
                    objectName: "VelmoraRelaySettingsView.StatusText"
                    Layout.fillWidth: true
                    text: viewModel.statusText
                    color: viewModel.statusColor
                    font.pixelSize: 11
                    font.bold: viewModel.statusIsBold
                    wrapMode: Text.Wrap
                }
                VelmoraAccountPanelButton {
                    objectName: "VelmoraRelaySettingsView.Retry"
                    visible: viewModel.showsRetry
                    enabled: viewModel.controlsEnabled
                    implicitHeight: 26
                    model: viewModel
                    title: panel.texts.retry
                    textColor: panel.styles.text
                    fillColor: panel.styles.buttonFill
                    onClicked: viewModel.refresh()
                }
            }
            Text {
                objectName: "VelmoraRelaySettingsView.Error"
                visible: viewModel.showsErrorMessage
                Layout.fillWidth: true
                text: viewModel.errorMessage
                color: panel.styles.error
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            objectName: "VelmoraRelaySettingsView.Divider"
            visible: viewModel.showsListDivider
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: panel.styles.divider
        }

        RowLayout {
            objectName: "VelmoraRelaySettingsView.TitleRow"
            visible: viewModel.showsComputers
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: panel.texts.title
                color: panel.styles.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Item {
                objectName: "VelmoraRelaySettingsView.Refresh"
                enabled: viewModel.controlsEnabled
                opacity: viewModel.controlOpacity(enabled)
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Accessible.role: Accessible.Button
                Accessible.name: panel.texts.refresh
                Image {
                    anchors.centerIn: parent
                    source: panel.styles.refreshSymbol
                    sourceSize.width: 14
                    sourceSize.height: 14
                }
                MouseArea { anchors.fill: parent; onClicked: viewModel.refresh() }
            }
        }

        // List form: one row per computer.
        ColumnLayout {
            objectName: "VelmoraRelaySettingsView.List"
            visible: viewModel.showsComputers && !viewModel.showsDeviceGrid
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: viewModel.computers
                delegate: ColumnLayout {
                    id: row
                    required property var modelData
                    objectName: modelData.objectName
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Image {
                            source: row.modelData.symbol
                            sourceSize.width: 16
                            sourceSize.height: 16
                            Layout.preferredWidth: 18
                            fillMode: Image.Pad
                        }
                        Text {
                            objectName: "VelmoraRelaySettingsView.RowName"
                            text: row.modelData.name
                            color: panel.styles.text
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "VelmoraRelaySettingsView.RowThisDevice"
                            visible: row.modelData.isThisComputer
                            text: row.modelData.thisComputerText
                            color: panel.styles.secondaryText
                            font.pixelSize: 9
                            font.bold: true
                            Layout.leftMargin: 5
                        }
                        Item { Layout.fillWidth: true }
                        VelmoraDeviceOptions {
                            id: rowOptions
                            panelModel: viewModel
                            device: row.modelData
                            glyph: panel.styles.optionsSymbol
                        }
                    }
                    VelmoraDeviceOptionsMenu {
                        visible: rowOptions.open
                        Layout.fillWidth: true
                        panelModel: viewModel
                        device: row.modelData
                        onChosen: rowOptions.open = false
                    }
                }
            }
        }

        // Grid form: tiles of 144 by 144, 12 apart.
        Flow {
            objectName: "VelmoraRelaySettingsView.Grid"
            visible: viewModel.showsComputers && viewModel.showsDeviceGrid
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: viewModel.computers
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    objectName: modelData.objectName
                    width: 144
                    height: 144
                    radius: 24
                    color: panel.styles.tileFill
                    border.width: 1
                    border.color: panel.styles.tileBorder
                    Accessible.role: Accessible.Grouping
                    Accessible.name: modelData.name
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 26
                            Image {
                                source: tile.modelData.symbol
                                sourceSize.width: 23
                                sourceSize.height: 23
                            }
                            Item { Layout.fillWidth: true }
                            VelmoraDeviceOptions {
                                id: tileOptions
                                panelModel: viewModel
                                device: tile.modelData
                                glyph: panel.styles.optionsSymbol
                            }
                        }
                        Text {
                            objectName: "VelmoraRelaySettingsView.TileName"
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            text: tile.modelData.name
                            color: panel.styles.text
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "VelmoraRelaySettingsView.TileThisDevice"
                            visible: tile.modelData.isThisComputer
                            Layout.topMargin: 3
                            text: tile.modelData.thisComputerText
                            color: panel.styles.secondaryText
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                        Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }
                    }
                    VelmoraDeviceOptionsMenu {
                        visible: tileOptions.open
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 8
                        panelModel: viewModel
                        device: tile.modelData
                        onChosen: tileOptions.open = false
                    }
                }
            }
        }
    }

    VelmoraAccountPanelDialog {
        objectName: "VelmoraRelaySettingsView.RevokeDialog"
        anchors.fill: parent
        visible: viewModel.showsRevokeConfirmation
        styles: panel.styles
        title: viewModel.revokeTitle
        message: panel.texts.revokeMessage
        onDismissed: viewModel.cancelRevoke()
        VelmoraAccountPanelButton {
            objectName: "VelmoraRelaySettingsView.ConfirmRevoke"
            Layout.fillWidth: true
            implicitHeight: 32
            model: viewModel
            title: panel.texts.revokeAction
            textColor: panel.styles.text
            fillColor: panel.styles.destructive
            onClicked: viewModel.confirmRevoke()
        }
        VelmoraAccountPanelButton {
            objectName: "VelmoraRelaySettingsView.CancelRevoke"
            Layout.fillWidth: true
            implicitHeight: 32
            model: viewModel
            title: panel.texts.cancel
            textColor: panel.styles.text
            fillColor: panel.styles.buttonFill
            onClicked: viewModel.cancelRevoke()
        }
    }

    VelmoraAccountPanelDialog {
        objectName: "VelmoraRelaySettingsView.RenameDialog"
        anchors.fill: parent
        visible: viewModel.showsRenameDialog
        styles: panel.styles
        title: panel.texts.renameTitle
        message: panel.texts.renameMessage
        onDismissed: viewModel.cancelRename()
        VelmoraAccountPanelField {
            objectName: "VelmoraRelaySettingsView.RenameField"
            Layout.fillWidth: true
            styles: panel.styles
            placeholderText: panel.texts.renameField
            text: viewModel.renamedDeviceName
            onTextEdited: viewModel.renamedDeviceName = text
            onSubmitted: viewModel.saveRename()
        }
        VelmoraAccountPanelButton {
            objectName: "VelmoraRelaySettingsView.SaveRename"
            Layout.fillWidth: true
            implicitHeight: 32
            model: viewModel
            title: panel.texts.save
            textColor: panel.styles.text
            fillColor: panel.styles.accent
            onClicked: viewModel.saveRename()
        }
        VelmoraAccountPanelButton {
            objectName: "VelmoraRelaySettingsView.CancelRename"
            Layout.fillWidth: true
            implicitHeight: 32
            model: viewModel
            title: panel.texts.cancel
            textColor: panel.styles.text
            fillColor: panel.styles.buttonFill
            onClicked: viewModel.cancelRename()
        }
    }
}
