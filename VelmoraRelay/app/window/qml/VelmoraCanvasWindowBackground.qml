import QtQuick
import Velmora.App

// The main window's background, under all of its content: a press that no item above takes lands
// here and moves the window, as dragging a window's background does.
MouseArea {
    id: background
    objectName: "VelmoraCanvasWindowBackground"

    required property VelmoraCanvasWindow canvasWindow

    anchors.fill: parent
    acceptedButtons: Qt.LeftButton
    onPressed: background.canvasWindow.moveFromBackground()
}
