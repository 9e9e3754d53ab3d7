import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App

// The action of an integration item: a prominent button, or for a provider with credential
// sources a menu of them.
// A layout of the one shown control: it takes that control's size.
RowLayout {
    id: action
    property var item: ({})
    property bool compact: false
    signal triggered()
    signal sourceChosen(string sourceAction)

    spacing: 0

    Button {
        id: plainButton
        objectName: action.item.connectButtonObjectName
        visible: !action.item.actionMenuShown
        text: action.item.actionTitle
        font.pixelSize: VelmoraMainWindowStyle.actionButtonFontSize(action.compact)
        padding: VelmoraMainWindowStyle.actionButtonPadding(action.compact)
        Accessible.name: action.item.actionAccessibleName
        background: Rectangle { radius: 6; color: VelmoraMainWindowStyle.accentButtonFill(plainButton.down) }
        contentItem: Text { text: plainButton.text; font: plainButton.font; color: VelmoraMainWindowStyle.text; horizontalAlignment: Text.AlignHCenter }
        onClicked: action.triggered()
    }
    AgentIntegrationOptionsMenu {
        id: sourceButton
        objectName: action.item.connectSourcesObjectName
        menuObjectName: action.item.connectSourcesMenuObjectName
        visible: action.item.actionMenuShown
        label: action.item.actionTitle
        entries: action.item.actionMenu
        onChosen: a => action.sourceChosen(a)
    }
}
