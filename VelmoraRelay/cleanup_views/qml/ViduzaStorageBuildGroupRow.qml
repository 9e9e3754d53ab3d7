import QtQuick
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// A build output folder met in two or more checkouts: its title, summary and total, opening onto
// one source card per checkout.
Rectangle {
    id: row

    required property ViduzaStorageOverviewModel storage
    required property var entry

    objectName: entry.groupObjectName
    implicitHeight: body.implicitHeight + 32
    radius: 14
    color: row.storage.sourceFill

    Column {
        id: body
        x: 16
        y: 16
        width: row.width - 32
        spacing: 12
        RowLayout {
            id: label
            width: body.width
            Accessible.role: Accessible.Button
            Accessible.name: row.entry.title
            VelmoraBoardSymbol {
                name: row.entry.disclosureSymbol
                color: row.storage.secondaryTextColor
                size: 12
            }
            Column {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: row.entry.groupTitleObjectName
                    width: parent.width
                    text: row.entry.title
                    elide: Text.ElideRight
                    font.family: Qt.application.font.family
                    font.pixelSize: row.storage.headlineSize
                    font.weight: Font.DemiBold
                    color: row.storage.primaryTextColor
                }
                Text {
                    objectName: row.entry.groupSummaryObjectName
                    text: row.entry.summary
                    font.family: Qt.application.font.family
                    font.pixelSize: row.storage.captionSize
                    color: row.storage.secondaryTextColor
                }
            }
            Text {
                objectName: row.entry.groupSizeObjectName
                text: row.entry.groupSizeText
                font.family: Qt.application.font.family
                font.pixelSize: row.storage.headlineSize
                color: row.storage.primaryTextColor
            }
            TapHandler {
                onTapped: row.storage.toggleGroup(row.entry.title)
            }
        }
        Repeater {
            model: row.entry.sources
            delegate: ViduzaStorageSourceCard {
                required property var modelData
                width: body.width
                storage: row.storage
                entry: modelData
            }
        }
    }
}
