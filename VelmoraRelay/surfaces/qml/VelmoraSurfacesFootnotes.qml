import QtQuick

// Where the notch and watch presentations are configured.
Column {
    id: footnotes

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID
    property string displayName

    objectName: "surfaces-footnotes"
    leftPadding: 4
    rightPadding: 4
    spacing: 10

    Repeater {
        model: footnotes.page.footnotes

        Row {
            required property var modelData
            objectName: modelData.objectName
            spacing: 6

            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: modelData.icon
                sourceSize.width: 13
                sourceSize.height: 13
                Accessible.ignored: true
            }
            Text {
                text: modelData.text
                color: footnotes.page.secondaryColor
                font.family: footnotes.page.fontFamily
                font.pixelSize: 13
            }
        }
    }
}
