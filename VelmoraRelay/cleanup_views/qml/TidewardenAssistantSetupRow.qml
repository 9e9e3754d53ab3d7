import QtQuick
import QtQuick.Controls
import Velmora.Board
import Velmora.Cleanup

// The row at the top of the clean-up page: the "BETA" marker and the menu that copies the
// assistant's set-up instructions into the user's chosen chat. It creates nothing by itself.
Item {
    id: row
    objectName: "TidewardenAssistantSetupRow"

    required property VelmoraTidewardenPageModel page

    implicitHeight: menuButton.implicitHeight

    Text {
        objectName: "ViduzaBetaMarker"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.page.betaText
        font.family: Qt.application.font.family
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: row.page.secondaryTextColor
        Accessible.name: row.page.betaAccessibleLabel
    }

    ToolButton {
        id: menuButton
        objectName: "ViduzaAssistantSetupMenu"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: row.page.assistantSetupTitle
        icon.source: VelmoraBoardSymbols.url(row.page.assistantSetupSymbol, row.page.primaryTextColor)
        palette.buttonText: row.page.primaryTextColor
        Accessible.name: row.page.assistantSetupTitle
        ToolTip.visible: hovered && !(menu && menu.visible)
        ToolTip.text: row.page.assistantSetupHelp
        // The menu is made on the first click.
        property Menu menu: null
        onClicked: {
            if (!menu)
                menu = menuComponent.createObject(menuButton)
            menu.open()
        }

        Component {
            id: menuComponent
            Menu {
                objectName: "ViduzaAssistantSetupMenuPopup"
                parent: menuButton
                y: menuButton.height
                ViduzaStewardPromptButton {
                    prompt: ViduzaStewardPromptMenuItem {}
                }
            }
        }
    }
}
