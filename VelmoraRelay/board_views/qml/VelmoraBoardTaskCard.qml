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

    Column {
        id: body
        x: 12
        y: 12
        width: card.width - 24
        spacing: 11

        Row {
            width: parent.width
            spacing: 9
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
            Column {
                width: parent.width - 15 - 9 - 9 - 9
                spacing: 3
                Text {
                    objectName: card.objectNames.title
                    width: parent.width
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
                    text: card.providerName
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: card.page.secondaryTextColor
                }
            }
            Rectangle {
                objectName: card.objectNames.dot
                y: 4
                width: 9
                height: 9
                radius: 4.5
                color: card.statusDotColor
            }
        }

        Item {
            width: parent.width
            height: statusRow.height
            Row {
                id: statusRow
                spacing: 5
                VelmoraBoardSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.statusSymbol
                    color: card.page.secondaryTextColor
                    size: 12
                }
                Text {
                    objectName: card.objectNames.status
                    text: card.statusLabel
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: card.page.secondaryTextColor
                }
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
            Button {
                objectName: card.objectNames.reviewed
                visible: card.showsReviewed
                text: card.page.reviewedText
                onClicked: card.page.markReviewed(card.taskId)
            }
            Button {
                objectName: card.objectNames.done
                visible: card.showsDone
                text: card.page.doneText
                onClicked: card.page.markDone(card.taskId)
            }
            Button {
                objectName: card.objectNames.markDone
                visible: card.showsMarkDone
                text: card.page.markDoneText
                onClicked: card.page.markDone(card.taskId)
            }
            Button {
                objectName: card.objectNames.restore
                visible: card.showsRestore
                text: card.page.restoreText
                onClicked: card.page.restore(card.taskId)
            }
        }
    }
}
