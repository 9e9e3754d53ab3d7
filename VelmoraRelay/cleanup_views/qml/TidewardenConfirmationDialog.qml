import QtQuick
import QtQuick.Controls
import Velmora.Cleanup

// A confirmation over the page: a title, a message and the two buttons. Its texts and state come
// from the page's model.
Item {
    id: dialog

    required property VelmoraTidewardenPageModel page
    property bool shown: false
    property string title
    property string message
    property string confirmText
    property string cancelText
    property string confirmObjectName
    property string cancelObjectName
    property string sheetObjectName

    signal confirmed()
    signal cancelled()

    visible: shown

    // Made while the confirmation is shown.
    Loader {
        active: dialog.shown
        anchors.fill: parent
        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                color: dialog.page.scrimColor
                TapHandler { onTapped: dialog.cancelled() }
            }

            Rectangle {
                objectName: dialog.sheetObjectName
                anchors.centerIn: parent
                width: 440
                height: sheet.implicitHeight + 40
                radius: 16
                color: dialog.page.sheetColor
                border.color: dialog.page.sheetStrokeColor
                border.width: 1

                Column {
                    id: sheet
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10

                    Text {
                        width: parent.width
                        text: dialog.title
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.family: Qt.application.font.family
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: dialog.page.primaryTextColor
                    }
                    Text {
                        width: parent.width
                        text: dialog.message
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.family: Qt.application.font.family
                        font.pixelSize: 12
                        color: dialog.page.secondaryTextColor
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 10
                        Button {
                            objectName: dialog.cancelObjectName
                            text: dialog.cancelText
                            onClicked: dialog.cancelled()
                        }
                        Button {
                            objectName: dialog.confirmObjectName
                            text: dialog.confirmText
                            onClicked: dialog.confirmed()
                        }
                    }
                }
            }
        }
    }
}
