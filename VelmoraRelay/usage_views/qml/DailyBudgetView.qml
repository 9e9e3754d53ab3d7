import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The weekly budget: on the lock screen a header row, then one column per calendar day of the week
// window (its label and its bar), the banked credit legend and the footer of the presentation.
// Every text, colour, size and choice comes from the view model, which is told the view's width.
Item {
    id: view
    objectName: "dailyBudgetView"

    required property QtObject viewModel
    readonly property var content: viewModel.dailyBudget
    readonly property string fontFamily: viewModel.fontFamily

    implicitHeight: body.implicitHeight

    Binding { target: view.viewModel; property: "budgetWidth"; value: view.width }

    // The pace marker and the pace label.
    component PaceChip: RowLayout {
        property real markerWidth
        property real markerHeight
        property real pointSize: 11
        property int weight: Font.Bold
        spacing: 3
        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: parent.markerWidth
            implicitHeight: parent.markerHeight
            color: view.content.paceColor
        }
        Text {
            text: view.content.paceLabel
            color: view.content.paceColor
            font.family: view.fontFamily
            font.pixelSize: parent.pointSize
            font.weight: parent.weight
            maximumLineCount: 1
        }
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        spacing: view.content.outerSpacing

        RowLayout {
            objectName: "dailyBudgetHeader"
            Layout.fillWidth: true
            visible: view.content.showsHeader
            spacing: 8
            Text {
                objectName: "dailyBudgetHeaderTitle"
                text: view.content.headerTitle
                color: view.content.usageColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.bold: true
                maximumLineCount: 1
            }
            Text {
                objectName: "dailyBudgetHeaderLeft"
                text: view.content.headerLeftText
                color: view.content.headerLeftColor
                font.family: view.fontFamily
                font.pixelSize: 17
                font.bold: true
                maximumLineCount: 1
            }
            Item { Layout.fillWidth: true }
            PaceChip {
                objectName: "dailyBudgetHeaderChip"
                markerWidth: 11
                markerHeight: 1.25
            }
        }

        RowLayout {
            id: barRow
            objectName: "dailyBudgetBarRow"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: view.content.minimumBarRowHeight
            spacing: view.content.columnGap

            Repeater {
                model: view.viewModel.dailyBudgetColumnCount
                delegate: ColumnLayout {
                    id: column
                    required property int index
                    readonly property var day: view.viewModel.dailyBudgetColumns[index]
                    objectName: column.day.objectName
                    Layout.fillWidth: !view.content.hasFixedColumnWidth
                    Layout.preferredWidth: view.content.columnPreferredWidth
                    Layout.fillHeight: true
                    spacing: view.content.labelSpacing

                    // One of the three arrangements shows; the layout sizes itself to that one.
                    ColumnLayout {
                        objectName: column.day.labelObjectName
                        Layout.fillWidth: true
                        spacing: 0
                        Accessible.role: Accessible.StaticText
                        Accessible.name: column.day.oneLineText

                        Column {
                            id: stacked
                            visible: view.content.labelStacked
                            Layout.fillWidth: true
                            Repeater {
                                model: [column.day.weekdayText, column.day.dayText]
                                Text {
                                    required property string modelData
                                    width: stacked.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData
                                    color: column.day.labelColor
                                    font.family: view.fontFamily
                                    font.pixelSize: view.content.labelPointSize
                                    font.bold: true
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: view.content.labelMinimumPointSize
                                    maximumLineCount: 1
                                }
                            }
                        }
                        Text {
                            id: oneLine
                            visible: view.content.labelOneLine
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: column.day.oneLineText
                            color: column.day.labelColor
                            font.family: view.fontFamily
                            font.pixelSize: view.content.labelPointSize
                            font.bold: true
                            maximumLineCount: 1
                        }
                        RowLayout {
                            visible: view.content.labelSpread
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                text: column.day.weekdayText
                                color: column.day.labelColor
                                font.family: view.fontFamily
                                font.pixelSize: view.content.labelPointSize
                                font.bold: true
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: column.day.dayText
                                color: column.day.labelColor
                                font.family: view.fontFamily
                                font.pixelSize: view.content.labelPointSize
                                font.bold: true
                            }
                        }
                    }

                    CodexDailyBudgetBarItem {
                        id: bar
                        objectName: column.day.barObjectName
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        implicitHeight: view.content.barIdealHeight
                        input: column.day.bar

                        // The markers, where the bar draws them, for accessibility.
                        Repeater {
                            model: bar.markers
                            Item {
                                required property var modelData
                                objectName: modelData.objectName
                                y: modelData.y
                                width: bar.width
                                height: 1.5
                                Accessible.role: Accessible.Indicator
                                Accessible.name: modelData.accessibleName
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "dailyBudgetBankedLegend"
            visible: view.content.showsBankedLegend
            spacing: 5
            Accessible.role: Accessible.StaticText
            Accessible.name: view.content.bankedLegendText
            Accessible.description: view.content.bankedLegendHint
            Canvas {
                implicitWidth: 16
                implicitHeight: 2
                Layout.alignment: Qt.AlignVCenter
                property color stroke: view.content.bankedLegendColor
                onStrokeChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = stroke
                    ctx.lineWidth = 1.5
                    ctx.setLineDash([2 / 1.5, 3 / 1.5])
                    ctx.beginPath()
                    ctx.moveTo(0, 1)
                    ctx.lineTo(16, 1)
                    ctx.stroke()
                }
            }
            Text {
                text: view.content.bankedLegendText
                color: view.content.bankedLegendColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                maximumLineCount: 1
            }
        }

        // Lock screen: update time or age, then the reset.
        RowLayout {
            objectName: "dailyBudgetLockFooter"
            Layout.fillWidth: true
            visible: view.content.isLockScreenFooter
            spacing: 6
            Text {
                objectName: "dailyBudgetUpdate"
                text: view.content.updateText
                color: view.content.updateColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.25
                maximumLineCount: 1
                Accessible.name: view.content.updateAccessibleText
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 2 }
            Text {
                objectName: "dailyBudgetReset"
                text: view.content.resetText
                color: view.content.resetColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.25
                maximumLineCount: 1
            }
        }

        // Medium widget: used share, pace chip and reset on one line.
        RowLayout {
            objectName: "dailyBudgetMediumFooter"
            Layout.fillWidth: true
            visible: view.content.isMediumFooter
            spacing: 2
            Text {
                objectName: "dailyBudgetUsed"
                text: view.content.usedText
                color: view.content.usedColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.12
                maximumLineCount: 1
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 2 }
            PaceChip {
                objectName: "dailyBudgetChip"
                markerWidth: view.content.chipMarkerWidth
                markerHeight: view.content.chipMarkerHeight
                weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 2 }
            Text {
                text: view.content.resetText
                color: view.content.resetColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.12
                maximumLineCount: 1
            }
        }

        // The other presentations: the used (or left) share with the pace, then update and reset.
        ColumnLayout {
            objectName: "dailyBudgetFooter"
            Layout.fillWidth: true
            visible: view.content.isStandardFooter
            spacing: view.content.footerSpacing

            RowLayout {
                objectName: "dailyBudgetSmallLine"
                visible: view.content.showsSmallSuffix
                Layout.fillWidth: true
                spacing: view.content.smallLineSpacing
                Text {
                    text: view.content.usedText
                    color: view.content.usedColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.bold: true
                    maximumLineCount: 1
                }
                Item { Layout.fillWidth: true; visible: !view.content.line1Stacked }
                Text {
                    objectName: "dailyBudgetSmallSuffix"
                    Layout.fillWidth: view.content.line1Stacked
                    text: view.content.smallPaceSuffix
                    color: view.content.paceColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: view.content.smallSuffixMinimumPointSize
                    maximumLineCount: 1
                }
            }
            GridLayout {
                objectName: "dailyBudgetLine1"
                visible: view.content.showsChipLine
                Layout.fillWidth: true
                columns: view.content.line1Columns
                columnSpacing: 6
                rowSpacing: 1
                Text {
                    objectName: "dailyBudgetUsedLine"
                    text: view.content.usedText
                    color: view.content.usedColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.bold: true
                    font.letterSpacing: view.content.footerLine1Tracking
                    maximumLineCount: 1
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4; visible: !view.content.line1Stacked }
                PaceChip {
                    objectName: "dailyBudgetLine1Chip"
                    markerWidth: view.content.chipMarkerWidth
                    markerHeight: view.content.chipMarkerHeight
                }
            }
            GridLayout {
                objectName: "dailyBudgetLine2"
                visible: view.content.showsLine2
                Layout.fillWidth: true
                columns: view.content.line2Columns
                columnSpacing: 6
                rowSpacing: 2
                Text {
                    objectName: "dailyBudgetLine2Update"
                    text: view.content.updateText
                    color: view.content.updateColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.45
                    maximumLineCount: 1
                    Accessible.name: view.content.updateAccessibleText
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 2; visible: !view.content.line2Stacked }
                Text {
                    objectName: "dailyBudgetLine2Reset"
                    text: view.content.resetText
                    color: view.content.resetColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.45
                    maximumLineCount: 1
                }
            }
        }
    }
}
