import QtQuick
import Velmora.App

// The main window's close, minimize and zoom buttons, floating in its top-leading corner over the
// content. The canvas window finds them by object name so that a double-click on them is a click,
// not a zoom.
Row {
    id: buttons
    objectName: "VelmoraWindowButtons"

    required property VelmoraCanvasWindow canvasWindow
    readonly property bool windowActive: canvasWindow.active

    x: 12
    y: (canvasWindow.titleBandHeight - 12) / 2
    spacing: 8

    component WindowButton: Rectangle {
        id: button
        property color activeColor
        property string title
        signal activated()
        width: 12
        height: 12
        radius: 6
        color: buttons.windowActive || hover.containsMouse ? activeColor : VelmoraMainWindowStyle.windowButtonInactive
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.onPressAction: button.activated()
        MouseArea {
            id: hover
            // A little beyond the dot, as the desktop's own buttons are.
            anchors.fill: parent
            anchors.margins: -3
            hoverEnabled: true
            onClicked: button.activated()
        }
    }

    WindowButton {
        objectName: "VelmoraWindowButton.close"
        activeColor: VelmoraMainWindowStyle.windowButtonClose
        title: buttons.canvasWindow.closeButtonTitle
        onActivated: buttons.canvasWindow.close()
    }
    WindowButton {
        objectName: "VelmoraWindowButton.miniaturize"
        activeColor: VelmoraMainWindowStyle.windowButtonMiniaturize
        title: buttons.canvasWindow.miniaturizeButtonTitle
        onActivated: buttons.canvasWindow.miniaturize()
    }
    WindowButton {
        objectName: "VelmoraWindowButton.zoom"
        activeColor: VelmoraMainWindowStyle.windowButtonZoom
        title: buttons.canvasWindow.zoomButtonTitle
        onActivated: buttons.canvasWindow.zoom()
    }
}
