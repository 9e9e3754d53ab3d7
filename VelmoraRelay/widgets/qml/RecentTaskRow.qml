import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Widgets

// One recent task: the phase glyph above the provider's mark on the left; the title, the time
// text and the read-aloud control on the title line, the reply preview below. The surface hands
// in every size (`metrics`) and what the row says (`row`).
Item {
    id: taskRow
    objectName: row.objectName

    required property var row
    required property var metrics
    required property VelmoraTaskListWidgetModel viewModel

    Accessible.role: Accessible.ListItem
    Accessible.name: row.accessibleName

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 4
        spacing: taskRow.metrics.rowSpacing

        Column {
            objectName: "RecentTaskRow.LeftColumn"
            Layout.preferredWidth: taskRow.metrics.leftColumnWidth
            Layout.alignment: Qt.AlignTop

            Item {
                objectName: "RecentTaskRow.Glyph"
                anchors.horizontalCenter: parent.horizontalCenter
                width: taskRow.metrics.glyphWidth
                height: taskRow.metrics.titleLine
                Accessible.role: Accessible.Graphic
                Accessible.name: taskRow.row.glyphAccessibleName

                // A working task: a faint full ring with its first quarter (from three o'clock
                // clockwise) drawn over it in white, standing still.
                Item {
                    objectName: "RecentTaskRow.WorkingRing"
                    anchors.centerIn: parent
                    width: taskRow.metrics.glyphWidth
                    height: taskRow.metrics.glyphWidth
                    visible: taskRow.row.showsWorkingRing

                    Rectangle {
                        anchors.fill: parent
                        radius: taskRow.metrics.ringCenter
                        color: taskRow.viewModel.clearColor
                        border.width: 1.5
                        border.color: taskRow.viewModel.ringTrackColor
                    }
                    Item {
                        x: taskRow.metrics.ringCenter
                        y: taskRow.metrics.ringCenter
                        width: taskRow.metrics.ringCenter
                        height: taskRow.metrics.ringCenter
                        clip: true
                        Rectangle {
                            x: taskRow.metrics.ringQuarterOffset
                            y: taskRow.metrics.ringQuarterOffset
                            width: taskRow.metrics.glyphWidth
                            height: taskRow.metrics.glyphWidth
                            radius: taskRow.metrics.ringCenter
                            color: taskRow.viewModel.clearColor
                            border.width: 1.5
                            border.color: taskRow.viewModel.textColor
                        }
                    }
                }

                Image {
                    objectName: "RecentTaskRow.GlyphSymbol"
                    anchors.centerIn: parent
                    visible: taskRow.row.showsGlyphSymbol
                    source: taskRow.row.glyphSource
                    width: taskRow.metrics.glyphSymbolSize
                    height: taskRow.metrics.glyphSymbolSize
                    sourceSize.width: taskRow.metrics.glyphSymbolSize
                    sourceSize.height: taskRow.metrics.glyphSymbolSize
                    Accessible.ignored: true
                }
            }

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: taskRow.metrics.glyphWidth
                height: taskRow.metrics.replyLine

                Text {
                    objectName: "RecentTaskRow.Provider"
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    text: taskRow.row.providerMonogram
                    color: taskRow.viewModel.textColor
                    font.family: taskRow.viewModel.fontFamily
                    font.pixelSize: 8
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 5
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.Graphic
                    Accessible.name: taskRow.row.providerName
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: taskRow.metrics.titleLine
                spacing: taskRow.metrics.rowSpacing

                Text {
                    objectName: "RecentTaskRow.Title"
                    Layout.fillWidth: true
                    text: taskRow.row.title
                    color: taskRow.viewModel.textColor
                    font.family: taskRow.viewModel.fontFamily
                    font.pixelSize: taskRow.metrics.taskFont
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "RecentTaskRow.Time"
                    visible: taskRow.row.showsTime
                    text: taskRow.row.timeText
                    color: taskRow.row.timeColor
                    font.family: taskRow.viewModel.fontFamily
                    font.pixelSize: taskRow.metrics.taskFont
                    maximumLineCount: 1
                }

                Button {
                    objectName: "RecentTaskRow.ReadAloud"
                    visible: taskRow.row.showsReadAloud
                    enabled: taskRow.row.readAloudEnabled
                    flat: true
                    padding: 0
                    Layout.preferredWidth: taskRow.metrics.readAloudWidth
                    Layout.preferredHeight: taskRow.metrics.titleLine
                    Accessible.name: taskRow.row.readAloudAccessibleName
                    background: Item {}
                    contentItem: Item {
                        BusyIndicator {
                            objectName: "RecentTaskRow.ReadAloudProgress"
                            anchors.centerIn: parent
                            width: taskRow.metrics.readAloudSymbolSize
                            height: taskRow.metrics.readAloudSymbolSize
                            visible: taskRow.row.readAloudLoading
                            running: taskRow.row.readAloudLoading
                        }
                        Image {
                            objectName: "RecentTaskRow.ReadAloudSymbol"
                            anchors.centerIn: parent
                            visible: taskRow.row.showsReadAloudSymbol
                            source: taskRow.row.readAloudSymbolSource
                            width: taskRow.metrics.readAloudSymbolSize
                            height: taskRow.metrics.readAloudSymbolSize
                            sourceSize.width: taskRow.metrics.readAloudSymbolSize
                            sourceSize.height: taskRow.metrics.readAloudSymbolSize
                        }
                    }
                    onClicked: taskRow.viewModel.pressReadAloud(taskRow.row.taskID)
                }
            }

            Text {
                objectName: "RecentTaskRow.Reply"
                Layout.fillWidth: true
                Layout.preferredHeight: taskRow.metrics.replyLine
                visible: taskRow.row.showsReply
                text: taskRow.row.replyPreview
                color: taskRow.viewModel.secondaryColor
                font.family: taskRow.viewModel.fontFamily
                font.pixelSize: taskRow.metrics.replyFont
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
