import QtQuick

// Shown in place of a kind's view when its usage cannot be drawn: the status symbol, the status
// label and the one-line message, read to accessibility as the full message.
Item {
    id: view
    objectName: "usageUnavailableView"

    required property QtObject viewModel
    readonly property var content: viewModel.unavailable

    implicitHeight: body.implicitHeight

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
            color: view.viewModel.styles.primary
            font.family: view.viewModel.fontFamily
            font.pixelSize: 11
            font.bold: true
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Text {
            objectName: "usageUnavailableMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.content.message
            color: view.viewModel.styles.message
            font.family: view.viewModel.fontFamily
            font.pixelSize: 11
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.name: view.content.accessibleMessage
        }
    }
}
