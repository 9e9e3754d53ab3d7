import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The daily token heat map: the month's title (with the legend at its end when there is room), the
// weekday row, the grid of days coloured by their share of the scale with today outlined, and the
// legend row under the grid. Every position, size, colour and text comes from the view model,
// which is told the view's size.
Item {
    id: view
    objectName: "billingHeatmapView"

    required property QtObject viewModel
    readonly property var content: viewModel.heatmap
    readonly property string fontFamily: viewModel.fontFamily

    Binding { target: view.viewModel; property: "heatmapWidth"; value: view.width }
    Binding { target: view.viewModel; property: "heatmapHeight"; value: view.height }

    component Legend: Row {
        spacing: 3
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: view.content.lowText
            color: view.content.labelColor
            font.family: view.fontFamily
            font.pixelSize: 9
            font.weight: Font.Medium
        }
        Repeater {
            model: view.content.swatches
            Rectangle {
                required property color modelData
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 2
                color: modelData
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: view.content.highText
            color: view.content.labelColor
            font.family: view.fontFamily
            font.pixelSize: 9
            font.weight: Font.Medium
        }
    }

    RowLayout {
        objectName: "heatmapTitleRow"
        width: parent.width
        height: view.content.headerHeight
        spacing: 4
        Text {
            objectName: "heatmapTitle"
            Layout.fillWidth: true
            text: view.content.title
            color: view.content.titleColor
            font.family: view.fontFamily
            font.pixelSize: view.content.titlePointSize
            font.weight: Font.Medium
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: view.content.titlePointSize * 0.8
            maximumLineCount: 1
        }
        Legend {
            objectName: "heatmapHeaderLegend"
            Layout.leftMargin: 2
            visible: view.content.showsLegendInHeader
        }
    }

    Row {
        objectName: "heatmapWeekdays"
        y: view.content.headerHeight + view.content.stackSpacing
        height: view.content.weekdayHeight
        spacing: view.content.columnSpacing
        Accessible.ignored: true
        Repeater {
            model: view.content.weekdays
            Text {
                required property string modelData
                width: view.content.cellWidth
                height: view.content.weekdayHeight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: modelData
                color: view.content.labelColor
                font.family: view.fontFamily
                font.pixelSize: view.content.weekdayPointSize
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: view.content.weekdayPointSize * 0.65
                maximumLineCount: 1
            }
        }
    }

    // One delegate per cell of the month; a new month with as many cells only rebinds.
    Repeater {
        model: view.viewModel.heatmapCellCount
        delegate: Rectangle {
            id: cell
            required property int index
            readonly property var day: view.viewModel.heatmapCells[index]
            objectName: day.objectName
            visible: !day.isBlank
            x: day.x
            y: day.y
            width: day.width
            height: day.height
            radius: 2
            color: day.backgroundColor
            Accessible.role: Accessible.StaticText
            Accessible.name: day.accessibilityLabel
            Accessible.description: day.accessibilityValue

            Text {
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: cell.day.numberText
                color: cell.day.textColor
                font.family: view.fontFamily
                font.pixelSize: cell.day.numberPointSize
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: cell.day.numberPointSize * 0.72
                maximumLineCount: 1
            }
            Rectangle {
                objectName: "heatmapTodayOutline"
                anchors.fill: parent
                visible: cell.day.isToday
                radius: 2
                color: view.content.clearColor
                border.width: cell.day.outlineWidth
                border.color: view.content.outlineColor
            }
        }
    }

    Legend {
        objectName: "heatmapLegendRow"
        y: view.content.legendRowTop
        height: view.content.legendHeight
        visible: view.content.showsLegendRow
    }
}
