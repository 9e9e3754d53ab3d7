import QtQuick
import QtQuick.Layouts

// A selectable tile: a sample view, a title that wraps, the selection frame and the check mark.
// The finish picker shows one per bar finish; the quota views reuse it with their own samples.
// The host hands over the texts, the chrome map and the check mark image its view model derives.
Item {
    id: tile

    property string title
    property bool selected: false
    property string accessibilityTitle
    property string accessibilityValue
    // VelmoraWidgetTileChrome: fill, border, borderWidth.
    property var chrome: ({})
    property url checkmarkSource
    property color textColor
    property string fontFamily: Qt.application.font.family
    default property alias sample: sampleHolder.data

    signal activated()

    implicitHeight: content.implicitHeight + 16
    Layout.minimumHeight: 48
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: tile.accessibilityTitle
    Accessible.description: tile.accessibilityValue
    Accessible.checkable: true
    Accessible.checked: tile.selected
    Accessible.onPressAction: tile.activated()
    Keys.onSpacePressed: tile.activated()
    Keys.onReturnPressed: tile.activated()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: tile.chrome.fill
        border.color: tile.chrome.border
        border.width: tile.chrome.borderWidth
    }

    RowLayout {
        id: content
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            id: sampleHolder
            Accessible.ignored: true
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }

        Text {
            objectName: "title"
            Layout.fillWidth: true
            text: tile.title
            color: tile.textColor
            font.family: tile.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }

    Image {
        objectName: "checkmark"
        visible: tile.selected
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        width: 11
        height: 11
        sourceSize: Qt.size(22, 22)
        source: tile.checkmarkSource
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: { tile.forceActiveFocus(); tile.activated() }
    }
}
