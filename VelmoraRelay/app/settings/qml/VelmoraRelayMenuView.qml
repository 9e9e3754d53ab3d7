import QtQuick
import QtQuick.Layouts
import Velmora.App
import Velmora.Account

// This computer's relay: its status (left out below a page heading of its own), the account's
// computers, and while the relay is not connected a button that starts the connection again.
// Every text, colour and size comes from the view model.
Item {
    id: root
    required property var relayModel
    required property var accountSession
    property bool showsDeviceGrid: false
    // Opens or focuses the main window; with none the view has no "Open Velmora" button.
    property var openMainWindow

    objectName: "VelmoraRelayMenuView"
    implicitWidth: viewModel.contentWidth
    implicitHeight: stack.implicitHeight + 2 * viewModel.padding

    VelmoraRelayMenuViewModel {
        id: viewModel
        relayModel: root.relayModel
        session: root.accountSession
        showsDeviceGrid: root.showsDeviceGrid
        openMainWindow: root.openMainWindow
    }
    Component.onCompleted: viewModel.appear()

    ColumnLayout {
        id: stack
        x: viewModel.padding
        y: viewModel.padding
        width: viewModel.contentWidth - 2 * viewModel.padding
        spacing: viewModel.spacing

        RowLayout {
            objectName: "VelmoraRelayMenuView.StatusHeader"
            visible: viewModel.showsStatusHeader
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                objectName: "VelmoraRelayMenuView.Badge"
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                radius: 19
                color: viewModel.badgeFill
                Image {
                    anchors.centerIn: parent
                    source: viewModel.badgeSymbol
                    sourceSize.width: 18
                    sourceSize.height: 18
                }
            }
            Text {
                objectName: "VelmoraRelayMenuView.Status"
                Layout.fillWidth: true
                text: viewModel.statusText
                color: viewModel.statusTextColor
                font.pixelSize: 11
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }

        VelmoraAccountPanelButton {
            objectName: "VelmoraRelayMenuView.OpenVelmora"
            visible: viewModel.showsOpenButton
            implicitHeight: 32
            model: viewModel
            title: viewModel.openTitle
            symbol: viewModel.openSymbol
            textColor: viewModel.startTextColor
            fillColor: viewModel.startFill
            Accessible.description: viewModel.openHint
            onClicked: viewModel.open()
        }

        VelmoraRelaySettingsView {
            objectName: "VelmoraRelayMenuView.Settings"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            session: root.accountSession
            showsDeviceGrid: root.showsDeviceGrid
        }

        RowLayout {
            objectName: "VelmoraRelayMenuView.StartRow"
            visible: viewModel.showsStartRow
            Layout.fillWidth: true
            VelmoraAccountPanelButton {
                objectName: "VelmoraRelayMenuView.Start"
                implicitHeight: 32
                model: viewModel
                enabled: viewModel.startEnabled
                title: viewModel.startTitle
                textColor: viewModel.startTextColor
                fillColor: viewModel.startFill
                onClicked: viewModel.start()
            }
        }
    }
}
