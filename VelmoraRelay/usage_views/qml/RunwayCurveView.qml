import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The runway curve: in the larger presentations the projected share at the reset above the chart,
// then the chart (guides, the even-spending diagonal, the usage curve and the now dot), then the
// caption that says whether the allowance runs out early or where it lands.
Item {
    id: view
    objectName: "runwayCurveView"

    required property QtObject viewModel
    implicitHeight: body.implicitHeight
    readonly property var content: viewModel.runway

    ColumnLayout {
        id: body
        anchors.fill: parent
        spacing: view.content.stackSpacing

        RowLayout {
            objectName: "runwayProjectionRow"
            visible: view.content.showsProjection
            Layout.fillWidth: true

            Text {
                objectName: "runwayHeadline"
                Layout.alignment: Qt.AlignBaseline
                text: view.content.headlineText
                color: view.content.paceColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: 32
                font.bold: true
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
            }
            Column {
                Layout.alignment: Qt.AlignBaseline
                baselineOffset: atReset.baselineOffset
                spacing: 2
                Text {
                    id: atReset
                    text: view.content.atResetText
                    color: view.viewModel.styles.primary
                    font.family: view.viewModel.fontFamily
                    font.pixelSize: 11
                    font.bold: true
                }
                Text {
                    text: view.content.averagePaceText
                    color: view.viewModel.styles.secondary
                    font.family: view.viewModel.fontFamily
                    font.pixelSize: 11
                }
            }
            Item { Layout.fillWidth: true }
        }

        // The chart's area; the painted item reaches past it by its overhang so that the dot is
        // drawn whole at the edges.
        Item {
            id: chartArea
            objectName: "runwayChartArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: view.content.chartMinimumHeight

            Binding { target: view.viewModel; property: "chartWidth"; value: chartArea.width }
            Binding { target: view.viewModel; property: "chartHeight"; value: chartArea.height }

            CodexRunwayChartItem {
                objectName: "runwayChart"
                anchors.fill: parent
                anchors.margins: -view.content.chartOverhang
                usedFraction: view.content.usedFraction
                elapsedFraction: view.content.elapsedFraction
                projectedFraction: view.content.projectedFraction
                paceColor: view.content.paceColor
                curveLineWidth: view.content.curveLineWidth
                dotDiameter: view.content.dotDiameter
            }
        }

        RowLayout {
            objectName: "runwayCaption"
            Layout.fillWidth: true

            Text {
                objectName: "runwayNow"
                text: view.content.nowText
                color: view.viewModel.styles.caption
                font.family: view.viewModel.fontFamily
                font.pixelSize: 11
                maximumLineCount: 1
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "runwayLanding"
                text: view.content.landingText
                color: view.content.paceColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                maximumLineCount: 1
            }
        }
    }
}
