import QtQuick
import QtQuick.Layouts

// The task summary of the lock screen: the header with the activity summary in the headline colour,
// then up to four task rows, or the waiting text without tasks.
ColumnLayout {
    id: summary
    objectName: "islandTaskSummary"

    property var content
    property QtObject relayModel

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        IslandExpandedHeader { content: summary.content }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "islandActivitySummary"
            Layout.maximumWidth: summary.content.summaryMaximumWidth
            text: summary.content.summaryText
            color: summary.content.summaryColor
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    ColumnLayout {
        objectName: "islandTaskList"
        Layout.fillWidth: true
        visible: summary.content.showsRows
        spacing: 7
        RowLayout {
            objectName: "islandActivityUnavailable"
            visible: summary.content.showsUnavailable
            spacing: 4
            Image {
                source: summary.content.unavailableSymbolURL
                sourceSize.width: 11
                sourceSize.height: 11
            }
            Text {
                text: summary.content.unavailableText
                color: summary.content.secondaryColor
                font.family: Qt.application.font.family
                font.pixelSize: 11
            }
        }
        Repeater {
            model: summary.content.rows
            delegate: IslandTaskRow {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                style: summary.content
            }
        }
    }
    Text {
        objectName: "islandWaitingText"
        visible: summary.content.showsWaiting
        text: summary.content.waitingText
        color: summary.content.secondaryColor
        font.family: Qt.application.font.family
        font.pixelSize: 15
    }
}
