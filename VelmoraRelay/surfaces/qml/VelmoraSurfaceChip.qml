import QtQuick
import QtQuick.Layouts

// One chip of the Surfaces page: icon and name in a rounded panel, raised and outlined in the
// accent while selected. The page's view model gives every colour and text.
Item {
    id: chip

    property string label
    property url iconSource
    property color fill
    property color outline
    property color textColor
    property string fontFamily
    property bool selected: false
    property bool chipEnabled: true
    property real chipOpacity: 1
    // The "All Widgets" chip keeps its text on one line.
    property int wrapMode: Text.Wrap

    signal activated()

    implicitHeight: layout.implicitHeight
    opacity: chip.chipOpacity
    Accessible.role: Accessible.Button
    Accessible.name: chip.label
    Accessible.checked: chip.selected
    Accessible.onPressAction: if (chip.chipEnabled) chip.activated()

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: chip.fill
        border.width: 1
        border.color: chip.outline
    }

    ColumnLayout {
        id: layout
        width: chip.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 48
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 9

            Image {
                objectName: "chipIcon"
                source: chip.iconSource
                sourceSize.width: 17
                sourceSize.height: 17
                Layout.preferredWidth: 17
                Layout.preferredHeight: 17
                Accessible.ignored: true
            }
            Text {
                objectName: "chipLabel"
                Layout.fillWidth: true
                text: chip.label
                color: chip.textColor
                font.family: chip.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: chip.wrapMode
                horizontalAlignment: Text.AlignLeft
                Accessible.ignored: true
            }
        }
    }

    MouseArea {
        objectName: "chipMouseArea"
        anchors.fill: parent
        enabled: chip.chipEnabled
        onClicked: chip.activated()
    }
}
