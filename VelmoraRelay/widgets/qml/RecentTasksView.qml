import QtQuick
import Velmora.Widgets

// The recent tasks list: the header, then as many task rows as fit, spread evenly over the space
// below it, or the empty text. Rows are made per shown task and updated in place.
Item {
    id: view
    objectName: "recentTasksView"

    required property VelmoraTaskListWidgetModel viewModel
    readonly property var metrics: viewModel.recent

    VelmoraWidgetPadding {
        anchors.fill: parent

        Column {
            anchors.fill: parent
            spacing: 4

            Text {
                objectName: "RecentTasks.Header"
                width: parent.width
                height: view.metrics.headerHeight
                text: view.metrics.headerTitle
                color: view.viewModel.textColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: view.metrics.headerTextSize
                font.bold: true
                font.letterSpacing: view.metrics.headerTracking
                maximumLineCount: 1
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop
            }

            Item {
                objectName: "RecentTasks.Content"
                width: parent.width
                height: view.metrics.contentHeight
                clip: true

                Text {
                    objectName: "RecentTasks.Empty"
                    anchors.fill: parent
                    visible: view.viewModel.isEmpty
                    text: view.metrics.emptyText
                    color: view.viewModel.secondaryColor
                    font.family: view.viewModel.fontFamily
                    font.pixelSize: 10
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                }

                Column {
                    objectName: "RecentTasks.Rows"
                    width: parent.width
                    Repeater {
                        model: view.viewModel.rowCount
                        delegate: Item {
                            id: slot
                            required property int index
                            readonly property var row: view.viewModel.rows[index]
                            width: parent.width
                            height: slot.row.slotHeight

                            RecentTaskRow {
                                y: slot.row.gapBefore
                                width: parent.width
                                height: view.metrics.rowHeight
                                row: slot.row
                                metrics: view.metrics
                                viewModel: view.viewModel
                            }
                        }
                    }
                }
            }
        }
    }
}
