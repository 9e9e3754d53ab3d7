import QtQuick
import QtQuick.Layouts

// A button of the account panels: a rounded fill with an optional symbol and a title; the whole
// fill takes the click. Colours and the symbol come from the panel's view model.
Rectangle {
    id: button
    property string title
    property url symbol
    property color textColor
    property color fillColor
    // The panel's view model: it gives the opacity of an enabled or disabled control.
    property var model
    property bool bold: false
    property real symbolSize: 16
    signal clicked()

    readonly property bool hasSymbol: symbol.toString().length > 0
    color: fillColor
    opacity: model.controlOpacity(enabled)
    radius: 6
    implicitHeight: 44
    implicitWidth: content.implicitWidth + 32
    Accessible.role: Accessible.Button
    Accessible.name: title

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 8
        Image {
            visible: button.hasSymbol
            source: button.symbol
            sourceSize.width: button.symbolSize
            sourceSize.height: button.symbolSize
            Layout.preferredWidth: button.symbolSize
            Layout.preferredHeight: button.symbolSize
        }
        Text {
            id: label
            text: button.title
            color: button.textColor
            font.pixelSize: 13
            font.weight: button.bold ? Font.DemiBold : Font.Medium
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
