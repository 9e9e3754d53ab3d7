import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.Model
import Velmora.App

// The fixed-size card of one agent integration (small: 144 × 144, title on its own line, step
// icons only; medium: 300 wide, title in the header, step icons with texts).
VelmoraContainerChrome {
    id: card
    property var item: ({})
    signal toggled(bool on)
    signal actionTriggered()
    signal optionChosen(string action)

    objectName: "AgentIntegrationWidget." + item.providerID
    shape: VelmoraGeometry.roundedRectangle(24)
    width: item.cardWidth
    height: item.cardHeight
    implicitWidth: item.cardWidth
    implicitHeight: item.cardHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: item.title

    ColumnLayout {
        x: 16
        y: 16
        width: card.width - 32
        height: card.height - 32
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
                color: "white"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: !card.item.titleInHeader }
            Switch {
                objectName: "ProviderSetup.Toggle." + card.item.providerID
                checked: card.item.enabled
                enabled: card.item.toggleEnabled
                scale: 0.7
                Accessible.name: card.item.toggleLabel
                onToggled: card.toggled(checked)
            }
        }
        Text {
            visible: !card.item.titleInHeader
            Layout.topMargin: 10
            Layout.fillWidth: true
            text: card.item.title
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.topMargin: card.item.titleInHeader ? 18 : 10
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: 5
                delegate: Item {
                    required property int index
                    readonly property bool isStep: index % 2 === 0
                    readonly property var step: card.item.steps[index / 2 | 0]
                    Layout.fillWidth: !isStep
                    Layout.preferredHeight: 14
                    implicitWidth: isStep ? stepRow.implicitWidth : 8
                    Row {
                        id: stepRow
                        visible: parent.isStep
                        spacing: 4
                        opacity: parent.step.complete ? 0.65 : 0.35
                        Accessible.role: Accessible.StaticText
                        Accessible.name: parent.step.accessibleName
                        VelmoraSymbolIcon {
                            width: 12
                            height: 12
                            name: parent.parent.step.complete ? "checkmark.circle.fill" : "circle"
                            color: "white"
                        }
                        Text {
                            visible: card.item.showsStepTexts
                            text: parent.parent.step.title
                            color: "white"
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                    }
                    Rectangle {
                        visible: !parent.isStep
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        radius: 0.5
                        color: card.item.connectors[(parent.index - 1) / 2] ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(1, 1, 1, 0.12)
                    }
                }
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 6 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            BusyIndicator {
                objectName: "ProviderSetup.Progress." + card.item.providerID
                visible: card.item.actionSlot === "progress"
                running: visible
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
            }
            AgentIntegrationActionButton {
                objectName: "ProviderSetup.Connect." + card.item.providerID
                visible: card.item.actionSlot === "button"
                compact: true
                item: card.item
                onTriggered: card.actionTriggered()
                onSourceChosen: action => card.optionChosen(action)
            }
            Item { Layout.fillWidth: true }
            AgentIntegrationOptionsMenu {
                objectName: "ProviderSetup.Options." + card.item.providerID
                visible: card.item.showsMenu
                providerID: card.item.providerID
                entries: card.item.options
                symbolSize: 16
                accessibleLabel: card.item.optionsLabel
                onChosen: action => card.optionChosen(action)
            }
        }
    }
}
