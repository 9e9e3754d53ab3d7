import QtQuick
import QtQuick.Controls
import Velmora.Board

// One task card: provider badge, title, status and age, and the buttons its state offers. A button
// hands the card's task to the page and changes nothing here.
Rectangle {
    id: card

    required property VelmoraBoardPageModel page
    required property string taskId
    required property string cardObjectName
    required property string title
    required property string providerName
    required property string providerMonogram
    required property color providerColor
    required property color statusDotColor
    required property string statusLabel
    required property string statusSymbol
    required property string ageText
    required property bool showsReviewed
    required property bool showsDone
    required property bool showsMarkDone
    required property bool showsRestore
    required property bool showsActions
    required property var objectNames

    objectName: cardObjectName
    height: body.height + 24
    radius: 14
    color: page.cardBackground
    border.width: 1
    border.color: page.cardStroke

    // The card's parts sit in place inside two lines (no positioner per part). Each button's slot
    // carries the button's name and builds the button only when the card offers its action.
    Column {
        id: body
        x: 12
        y: 12
        width: card.width - 24
        spacing: 11

        Item {
            width: parent.width
            height: providerLine.y + providerLine.height

            Rectangle {
                width: 15
                height: 15
                radius: 4
                color: card.page.badgeFill
                border.width: 0.5
                border.color: card.page.badgeStroke
                Accessible.name: card.providerName
                Text {
                    anchors.centerIn: parent
                    text: card.providerMonogram
                    font.family: Qt.application.font.family
                    font.pixelSize: 8
                    font.bold: true
                    color: card.providerColor
                }
            }
            Text {
                id: titleLine
                objectName: card.objectNames.title
                x: 24
                width: parent.width - 15 - 9 - 9 - 9
                text: card.title
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.family: Qt.application.font.family
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: card.page.primaryTextColor
            }
            Text {
                id: providerLine
                x: 24
                y: titleLine.height + 3
                text: card.providerName
                font.family: Qt.application.font.family
                font.pixelSize: 12
                color: card.page.secondaryTextColor
            }
            Rectangle {
                objectName: card.objectNames.dot
                x: parent.width - 9
                y: 4
                width: 9
                height: 9
                radius: 4.5
                color: card.statusDotColor
            }
        }

        Item {
            width: parent.width
            height: statusLine.height
            VelmoraBoardSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: card.statusSymbol
                color: card.page.secondaryTextColor
                size: 12
            }
            Text {
                id: statusLine
                objectName: card.objectNames.status
                x: 17
                text: card.statusLabel
                font.family: Qt.application.font.family
                font.pixelSize: 12
                color: card.page.secondaryTextColor
            }
            Text {
                anchors.right: parent.right
                text: card.ageText
                font.family: Qt.application.font.family
                font.pixelSize: 12
                color: card.page.secondaryTextColor
            }
        }

        Row {
            visible: card.showsActions
            spacing: 8
            Loader {
                objectName: card.objectNames.reviewed
                active: card.showsReviewed
                visible: active
                sourceComponent: Button {
                    text: card.page.reviewedText
                    onClicked: card.page.markReviewed(card.taskId)
                }
            }
            Loader {
                objectName: card.objectNames.done
                active: card.showsDone
                visible: active
                sourceComponent: Button {
                    text: card.page.doneText
                    onClicked: card.page.markDone(card.taskId)
                }
            }
            Loader {
                objectName: card.objectNames.markDone
                active: card.showsMarkDone
                visible: active
                sourceComponent: Button {
                    text: card.page.markDoneText
                    onClicked: card.page.markDone(card.taskId)
                }
            }
            Loader {
                objectName: card.objectNames.restore
                active: card.showsRestore
                visible: active
                sourceComponent: Button {
                    text: card.page.restoreText
                    onClicked: card.page.restore(card.taskId)
                }
            }
        }
    }
}
