import QtQuick
import Velmora.UsageViews

// The ration grid inside a usage surface: 100 blocks, one per percent of the allowance window,
// centred in the width, and under them the legend of the three kinds of block.
Item {
    id: view
    objectName: "rationGridView"

    required property QtObject viewModel
    readonly property var content: ration.view
    Accessible.ignored: true
    implicitHeight: ration.naturalHeight

    CodexRationGridViewModel {
        id: ration
        objectName: "rationGridModel"
        snapshot: view.viewModel.drawnSnapshot
        presentation: view.viewModel.presentation
        activityBlockStyle: view.viewModel.activityBlockStyle
        width: view.width
        height: view.height
    }

    CodexBlockGridItem {
        objectName: "rationGridBlocks"
        x: view.content.gridX
        y: view.content.gridY
        width: view.content.gridWidth
        height: view.content.gridHeight
        grid: ration.grid
    }

    Row {
        objectName: "rationGridLegend"
        visible: view.content.showsLegend
        anchors.horizontalCenter: parent.horizontalCenter
        y: view.content.legendY
        height: view.content.legendHeight
        spacing: view.content.legendSpacing
        Repeater {
            model: ration.legend
            Row {
                required property var modelData
                objectName: modelData.objectName
                anchors.verticalCenter: parent.verticalCenter
                spacing: view.content.legendItemSpacing
                CodexBlockGridItem {
                    anchors.verticalCenter: parent.verticalCenter
                    width: modelData.swatchSize
                    height: modelData.swatchSize
                    grid: modelData.swatch
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.text
                    color: view.content.legendTextColor
                    font.family: view.viewModel.fontFamily
                    font.pixelSize: view.content.legendFontSize
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                }
            }
        }
    }
}
