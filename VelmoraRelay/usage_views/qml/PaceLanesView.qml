import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The pace lanes: in the larger presentations a summary of the windows over pace next to the
// legend, then one lane per window. The lanes' heights and arrangements come from the view model,
// which is told the size of the lanes area.
Item {
    id: view
    objectName: "paceLanesView"

    required property QtObject viewModel
    implicitHeight: body.implicitHeight
    readonly property var content: viewModel.paceLanes

    ColumnLayout {
        id: body
        anchors.fill: parent
        spacing: view.content.stackSpacing

        RowLayout {
            objectName: "paceLanesSummaryRow"
            Layout.fillWidth: true
            visible: view.content.showsSummary
            spacing: 8

            Text {
                objectName: "paceLanesSummary"
                text: view.content.summaryText
                color: view.content.summaryColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: view.content.summaryTracking
                maximumLineCount: 1
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }
            PaceLegend {
                objectName: "paceLegend"
                content: view.content
                styles: view.viewModel.styles
                fontFamily: view.viewModel.fontFamily
            }
        }

        Item {
            id: lanesArea
            objectName: "paceLanesArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Binding { target: view.viewModel; property: "lanesWidth"; value: lanesArea.width }
            Binding { target: view.viewModel; property: "lanesHeight"; value: lanesArea.height }

            // One delegate per window; a new count makes new delegates, new values only rebind.
            Repeater {
                model: view.viewModel.laneCount
                delegate: PaceLane {
                    required property int index
                    lane: view.viewModel.lanes[index]
                    styles: view.viewModel.styles
                    fontFamily: view.viewModel.fontFamily
                    width: lanesArea.width
                }
            }
        }
    }
}
