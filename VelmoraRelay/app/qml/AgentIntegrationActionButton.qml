import QtQuick
import QtQuick.Controls.Basic
import Velmora.App

// The action of an integration item: a prominent button, or for a provider with credential
// sources a menu of them.
Item {
    id: action
    property var item: ({})
    property bool compact: false
    signal triggered()
    signal sourceChosen(string sourceAction)

    implicitWidth: item.actionMenu.length > 0 ? sourceButton.implicitWidth : plainButton.implicitWidth
    implicitHeight: item.actionMenu.length > 0 ? sourceButton.implicitHeight : plainButton.implicitHeight

    Button {
        id: plainButton
        objectName: action.objectName + ".Button"
        visible: action.item.actionMenu.length === 0
        text: action.item.actionTitle
        font.pixelSize: action.compact ? 11 : 12
        padding: action.compact ? 4 : 6
        Accessible.name: action.item.actionAccessibleName
        background: Rectangle { radius: 6; color: plainButton.down ? "#0060df" : "#0a84ff" }
        contentItem: Text { text: plainButton.text; font: plainButton.font; color: "white"; horizontalAlignment: Text.AlignHCenter }
        onClicked: action.triggered()
    }
    AgentIntegrationOptionsMenu {
        id: sourceButton
        objectName: action.objectName + ".Sources"
        visible: action.item.actionMenu.length > 0
        providerID: action.item.providerID
        label: action.item.actionTitle
        entries: action.item.actionMenu
        onChosen: a => action.sourceChosen(a)
    }
}
