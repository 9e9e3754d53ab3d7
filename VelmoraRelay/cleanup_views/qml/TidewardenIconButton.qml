import QtQuick
import QtQuick.Controls
import Velmora.Board
import Velmora.Cleanup

// A symbol at 14 points in a 20 by 20 frame, without a bezel, with its help as tooltip.
Item {
    id: button

    property string symbol
    property color color
    property string help
    property string accessibleValue

    required property VelmoraTidewardenRepositorySidebarModel sidebar
    signal clicked()

    implicitWidth: 20
    implicitHeight: 20
    opacity: sidebar.buttonOpacity(enabled)
    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.description: accessibleValue

    VelmoraBoardSymbol {
        anchors.centerIn: parent
        name: button.symbol
        color: button.color
        size: 14
    }
    TapHandler { onTapped: button.clicked() }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && button.help.length > 0
    ToolTip.text: button.help
}
