import QtQuick
import Velmora.App

// The main window's minimize, maximize and close buttons in its title band, floating over the
// content, at the sides the desktop's button layout gives (the right by default). The canvas
// window finds them by object name so that a double-click on them is a click, not a maximize.
Item {
    id: buttons
    objectName: "VelmoraWindowButtons"

    required property VelmoraCanvasWindow canvasWindow

    width: canvasWindow.width
    height: canvasWindow.titleBandHeight

    VelmoraWindowButtonsModel {
        id: layout
        zoomed: buttons.canvasWindow.zoomed
    }

    component WindowButton: Rectangle {
        id: button
        required property var modelData
        objectName: modelData.objectName
        width: layout.buttonSize
        height: layout.buttonSize
        radius: layout.buttonRadius
        color: layout.fillFor(hover.containsMouse, hover.pressed)
        Accessible.role: Accessible.Button
        Accessible.name: modelData.title
        Accessible.onPressAction: buttons.canvasWindow.activateWindowButton(modelData.kind)

        VelmoraWindowButtonGlyph {
            anchors.centerIn: parent
            width: layout.glyphSize
            height: layout.glyphSize
            kind: button.modelData.kind
            maximized: buttons.canvasWindow.zoomed
            color: layout.glyphColorFor(buttons.canvasWindow.active, hover.containsMouse)
        }
        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: buttons.canvasWindow.activateWindowButton(button.modelData.kind)
        }
    }

    Row {
        objectName: "VelmoraWindowButtons.leading"
        x: layout.edgeMargin
        y: layout.buttonY
        spacing: layout.spacing
        Repeater {
            model: layout.leadingButtons
            delegate: WindowButton {}
        }
    }
    Row {
        objectName: "VelmoraWindowButtons.trailing"
        anchors.right: parent.right
        anchors.rightMargin: layout.edgeMargin
        y: layout.buttonY
        spacing: layout.spacing
        Repeater {
            model: layout.trailingButtons
            delegate: WindowButton {}
        }
    }
}
