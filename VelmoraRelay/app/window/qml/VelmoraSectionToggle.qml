import QtQuick
import Velmora.App
import QtQuick.Controls

// The circular, icon-only on/off button of the main window's floating controls. It shows
// `isSelected` as its owner keeps it and reports a flip through `setSelected(selected)`; it keeps
// no state of its own, so an owner that ignores a flip leaves it as it was.
Item {
    id: toggle

    // The symbol's image (VelmoraSymbolImage URL).
    property url icon
    // Tooltip and accessible name, already localized.
    property string title
    property bool isSelected: false
    // A control: a press on it in the window's title band clicks it rather than moving the window.
    readonly property bool takesTitleBandPresses: true

    signal setSelected(bool selected)

    implicitWidth: 38
    implicitHeight: 38

    Accessible.role: Accessible.Button
    Accessible.name: toggle.title
    Accessible.checkable: true
    Accessible.checked: toggle.isSelected
    Accessible.onPressAction: toggle.setSelected(!toggle.isSelected)

    Rectangle {
        objectName: "VelmoraSectionToggleFace"
        anchors.fill: parent
        radius: VelmoraMainWindowStyle.capsuleRadius(height)
        color: VelmoraMainWindowStyle.toggleFillFor(pressArea.pressed, toggle.isSelected)
        border.width: 1
        border.color: VelmoraMainWindowStyle.toggleBorder
    }

    // The symbol at 17 points in a 30-point frame.
    Item {
        anchors.centerIn: parent
        width: 30
        height: 30
        Image {
            objectName: "VelmoraSectionToggleIcon"
            anchors.centerIn: parent
            width: 17
            height: 17
            source: toggle.icon
            sourceSize: VelmoraMainWindowStyle.iconPixelSize(17, Screen.devicePixelRatio)
            smooth: true
        }
    }

    MouseArea {
        id: pressArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: toggle.setSelected(!toggle.isSelected)
    }

    ToolTip.visible: pressArea.containsMouse && toggle.title.length > 0
    ToolTip.text: toggle.title
    ToolTip.delay: 600
}
