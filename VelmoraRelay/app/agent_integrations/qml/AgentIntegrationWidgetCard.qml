import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.App

// The fixed-size card of one agent integration (small: 144 × 144, title on its own line, step
// icons only; medium: 300 wide, title in the header, step icons with texts).
VelmoraContainerChrome {
    id: card
    property var item: ({})
    signal toggled(bool on)
    signal actionTriggered()
    signal optionChosen(string action)

    objectName: item.cardObjectName
    shape: VelmoraGeometry.roundedRectangle(24)
    width: item.cardWidth
    height: item.cardHeight
    implicitWidth: item.cardWidth
    implicitHeight: item.cardHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: item.title

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            VelmoraProviderIcon {
                providerID: card.item.providerID
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
            }
            Text {
                visible: card.item.titleInHeader
                text: card.item.title
                color: VelmoraMainWindowStyle.text
                font.pixelSize: 17
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: card.item.showsOwnTitleLine }
            VelmoraSwitch {
                objectName: card.item.toggleObjectName
                checked: card.item.enabled
                enabled: card.item.toggleEnabled
                scale: 0.7
                Accessible.name: card.item.toggleLabel
                onToggled: card.toggled(checked)
            }
        }
        Text {
            visible: card.item.showsOwnTitleLine
            Layout.topMargin: 10
            Layout.fillWidth: true
            text: card.item.title
            color: VelmoraMainWindowStyle.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.topMargin: card.item.stepsTopMargin
            Layout.fillWidth: true
            spacing: 4
            // Step, connector, step, connector, step: each entry says which it is.
            Repeater {
                model: card.item.cardTrack
                delegate: Item {
                    id: entry
                    required property var modelData
                    Layout.fillWidth: !modelData.isStep
                    Layout.preferredHeight: 14
                    implicitWidth: stepRow.implicitWidth
                    Row {
                        id: stepRow
                        visible: entry.modelData.isStep
                        spacing: 4
                        opacity: entry.modelData.opacity
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entry.modelData.accessibleName
                        VelmoraSymbolIcon {
                            width: 12
                            height: 12
                            name: entry.modelData.symbol
                            color: VelmoraMainWindowStyle.text
                        }
                        Text {
                            visible: card.item.showsStepTexts
                            text: entry.modelData.title
                            color: VelmoraMainWindowStyle.text
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                    }
                    Rectangle {
                        visible: !entry.modelData.isStep
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        radius: 0.5
                        color: entry.modelData.color
                    }
                }
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 6 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            BusyIndicator {
                objectName: card.item.progressObjectName
                visible: card.item.showsProgress
                running: visible
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
            }
            AgentIntegrationActionButton {
                objectName: card.item.connectObjectName
                visible: card.item.showsActionButton
                compact: true
                item: card.item
                onTriggered: card.actionTriggered()
                onSourceChosen: action => card.optionChosen(action)
            }
            Item { Layout.fillWidth: true }
            AgentIntegrationOptionsMenu {
                objectName: card.item.optionsObjectName
                visible: card.item.showsMenu
                menuObjectName: card.item.optionsMenuObjectName
                entries: card.item.options
                symbolSize: 16
                accessibleLabel: card.item.optionsLabel
                onChosen: action => card.optionChosen(action)
            }
        }
    }
}
