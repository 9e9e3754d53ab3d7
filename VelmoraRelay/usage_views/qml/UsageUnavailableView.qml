import QtQuick

// Shown in place of a kind's view when its usage cannot be drawn: the status symbol, the status
// label and the one-line message, read to accessibility as the full message.
Item {
    id: view
    objectName: "usageUnavailableView"

    required property QtObject viewModel
    readonly property var content: viewModel.unavailable

    implicitHeight: body.implicitHeight
    Binding {
        target: view.viewModel
        property: "unavailableWidth"
        value: view.width
    }

    Column {
        id: body
        anchors.centerIn: parent
        width: parent.width
        spacing: 5
        Accessible.role: Accessible.StaticText
        Accessible.name: view.content.accessibleName

        Image {
            objectName: "usageUnavailableSymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            source: view.content.symbolSource
            opacity: view.content.symbolOpacity
            width: 18
            height: 18
            sourceSize.width: 18
            sourceSize.height: 18
            Accessible.ignored: true
        }
        Text {
            objectName: "usageUnavailableStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.content.statusLabel
            readonly property bool cutsAtEnd: view.content.statusCutsAtEnd
            color: view.viewModel.styles.primary
            font.family: view.viewModel.fontFamily
            font.pixelSize: view.content.statusPixelSize
            font.bold: true
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            objectName: "usageUnavailableMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.content.message
            readonly property bool cutsAtEnd: view.content.messageCutsAtEnd
            color: view.viewModel.styles.message
            font.family: view.viewModel.fontFamily
            font.pixelSize: view.content.messagePixelSize
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.name: view.content.accessibleMessage
        }
    }
}
