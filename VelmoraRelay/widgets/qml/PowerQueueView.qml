import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Widgets

// The power queue: the header with the task count, then one line per lane that has tasks (small
// and medium) or a scrolling list of the lanes with their tasks (large and extra large), or the
// waiting text.
Item {
    id: view
    objectName: "powerQueueView"

    required property VelmoraTaskListWidgetModel viewModel
    readonly property var queue: viewModel.powerQueue

    VelmoraWidgetPadding {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: view.queue.spacing

            RowLayout {
                objectName: "PowerQueue.Header"
                Layout.fillWidth: true

                // The header takes the row's width beside the count.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: header.height
                    VelmoraWidgetHeader {
                        id: header
                        objectName: "PowerQueue.Title"
                        width: parent.width
                        title: view.queue.headerTitle
                        symbol: view.queue.headerSymbol
                        size: view.queue.headerSize
                        color: view.queue.headerColor
                    }
                }

                Item { Layout.preferredWidth: 4 }

                Label {
                    objectName: "PowerQueue.Count"
                    text: view.queue.countText
                    color: view.viewModel.textColor
                    font.family: view.viewModel.fontFamily
                    font.pixelSize: view.viewModel.captionSize
                    font.bold: true
                }
            }

            Text {
                objectName: "PowerQueue.Empty"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: view.viewModel.isEmpty
                text: view.queue.emptyText
                color: view.viewModel.secondaryColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: view.viewModel.captionSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
            }

            // Small and medium: a line per lane with its count.
            Column {
                objectName: "PowerQueue.Lines"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: view.viewModel.showsCompactLanes
                spacing: 5
                clip: true

                Repeater {
                    model: view.viewModel.laneCount
                    delegate: RowLayout {
                        id: line
                        required property int index
                        readonly property var lane: view.viewModel.lanes[index]
                        objectName: lane.objectName
                        width: parent.width
                        spacing: 7
                        Accessible.role: Accessible.ListItem
                        Accessible.name: lane.accessibleName

                        Rectangle {
                            Layout.preferredWidth: 7
                            Layout.preferredHeight: 7
                            radius: 3.5
                            color: line.lane.dotColor
                        }
                        Text {
                            Layout.fillWidth: true
                            text: line.lane.title
                            color: view.viewModel.textColor
                            font.family: view.viewModel.fontFamily
                            font.pixelSize: view.viewModel.caption2Size
                            font.weight: Font.DemiBold
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        Text {
                            text: line.lane.countText
                            color: view.viewModel.textColor
                            font.family: view.viewModel.fontFamily
                            font.pixelSize: view.viewModel.caption2Size
                            font.bold: true
                        }
                    }
                }
            }

            // Large and extra large: the lanes with their tasks, scrolling when they do not fit.
            ListView {
                objectName: "PowerQueue.Sections"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: view.viewModel.showsLaneSections
                clip: true
                spacing: 9
                model: view.viewModel.laneCount
                ScrollIndicator.vertical: ScrollIndicator { active: true }

                delegate: Column {
                    id: section
                    required property int index
                    readonly property var lane: view.viewModel.lanes[index]
                    objectName: lane.objectName
                    width: ListView.view.width
                    spacing: 5

                    RowLayout {
                        width: parent.width
                        Text {
                            Layout.fillWidth: true
                            text: section.lane.title
                            color: view.viewModel.secondaryColor
                            font.family: view.viewModel.fontFamily
                            font.pixelSize: view.viewModel.caption2Size
                            font.bold: true
                            font.letterSpacing: 0.7
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        Item { Layout.preferredWidth: 4 }
                        Text {
                            text: section.lane.countText
                            color: view.viewModel.textColor
                            font.family: view.viewModel.fontFamily
                            font.pixelSize: view.viewModel.caption2Size
                            font.bold: true
                        }
                    }

                    Repeater {
                        model: section.lane.tasks
                        delegate: RowLayout {
                            id: task
                            required property var modelData
                            objectName: modelData.objectName
                            width: section.width
                            spacing: 7
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData.accessibleName

                            Rectangle {
                                Layout.preferredWidth: 7
                                Layout.preferredHeight: 7
                                radius: 3.5
                                color: task.modelData.dotColor
                            }
                            Rectangle {
                                objectName: "PowerQueueTask.Badge"
                                Layout.preferredWidth: 13
                                Layout.preferredHeight: 13
                                radius: 4
                                color: view.viewModel.badgeFill
                                Text {
                                    anchors.centerIn: parent
                                    text: task.modelData.providerMonogram
                                    color: view.viewModel.textColor
                                    font.family: view.viewModel.fontFamily
                                    font.pixelSize: 7
                                    font.bold: true
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: task.modelData.title
                                    color: view.viewModel.textColor
                                    font.family: view.viewModel.fontFamily
                                    font.pixelSize: view.viewModel.captionSize
                                    font.weight: Font.DemiBold
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: task.modelData.showsReply
                                    text: task.modelData.replyPreview
                                    color: view.viewModel.secondaryColor
                                    font.family: view.viewModel.fontFamily
                                    font.pixelSize: view.viewModel.caption2Size
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                            }
                            Item { Layout.preferredWidth: 4 }
                            Text {
                                text: task.modelData.ageText
                                color: view.viewModel.secondaryColor
                                font.family: view.viewModel.fontFamily
                                font.pixelSize: view.viewModel.caption2Size
                            }
                        }
                    }
                }
            }
        }
    }
}
