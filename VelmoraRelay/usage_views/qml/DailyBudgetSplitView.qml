import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The seven-day allowance: the share left and used on the left (with its own heading on the lock
// screen and in the island), one matte bar per day of the week window on the right, and the legend
// with the pace and the last update under the bars. Every text, colour and size comes from the
// view model.
Item {
    id: view
    objectName: "dailyBudgetSplitView"

    required property QtObject viewModel
    readonly property var content: viewModel.dailyBudgetSplit
    readonly property string fontFamily: viewModel.fontFamily

    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: view.content.spacing

        // The small widget: the share left, "LEFT", then the share used at the bottom.
        ColumnLayout {
            objectName: "splitCompactFigures"
            visible: view.content.isCompact
            Layout.preferredWidth: view.content.leftWidth
            Layout.maximumWidth: view.content.leftWidth
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            spacing: 1
            Text {
                objectName: "splitCompactRemaining"
                text: view.content.remainingText
                color: view.content.usageColor
                font.family: view.fontFamily
                font.pixelSize: view.content.percentPointSize
                font.bold: true
            }
            Text {
                text: view.content.leftText
                color: view.content.leftColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 0.7
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }
            Text {
                objectName: "splitCompactUsed"
                text: view.content.usedText
                color: view.content.usedColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 0.2
            }
        }

        // The other presentations: "WEEKLY", the share left with "LEFT", the share used; in the
        // island and on the lock screen under their own heading.
        ColumnLayout {
            objectName: "splitFigures"
            visible: !view.content.isCompact
            Layout.preferredWidth: view.content.leftWidth
            Layout.maximumWidth: view.content.leftWidth
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            spacing: 3
            Text {
                objectName: "splitHeader"
                visible: view.content.isHeaded
                text: view.content.headerTitle
                color: view.content.usageColor
                font.family: view.fontFamily
                font.pixelSize: 13
                font.bold: true
                maximumLineCount: 1
            }
            Item { visible: view.content.isHeaded; Layout.minimumHeight: 4 }
            Text {
                text: view.content.weeklyText
                color: view.content.weeklyColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.3
            }
            RowLayout {
                spacing: 2
                Text {
                    id: remaining
                    objectName: "splitRemaining"
                    text: view.content.remainingText
                    color: view.content.usageColor
                    font.family: view.fontFamily
                    font.pixelSize: view.content.percentPointSize
                    font.bold: true
                }
                Text {
                    Layout.alignment: Qt.AlignBaseline
                    text: view.content.leftText
                    color: view.content.leftColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.3
                }
            }
            Text {
                objectName: "splitUsed"
                text: view.content.usedText
                color: view.content.usedColor
                font.family: view.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.3
            }
            Item { Layout.fillHeight: true; visible: view.content.isHeaded }
        }

        ColumnLayout {
            objectName: "splitBars"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: view.content.rightSpacing

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: view.content.minimumBarHeight
                spacing: view.content.columnSpacing
                Repeater {
                    model: view.viewModel.dailyBudgetColumnCount
                    delegate: ColumnLayout {
                        id: column
                        required property int index
                        readonly property var day: view.viewModel.dailyBudgetColumns[index]
                        objectName: column.day.objectName
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        spacing: view.content.labelSpacing
                        Text {
                            objectName: column.day.labelObjectName
                            visible: !view.content.isCompact
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: column.day.weekdayInitialAndDay
                            color: column.day.labelColor
                            font.family: view.fontFamily
                            font.pixelSize: 11
                            font.bold: true
                            maximumLineCount: 2
                        }
                        CodexDailyBudgetBarItem {
                            objectName: column.day.barObjectName
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            input: column.day.bar
                        }
                        Text {
                            visible: view.content.isCompact
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: column.day.weekdayInitial
                            color: column.day.labelColor
                            font.family: view.fontFamily
                            font.pixelSize: 11
                            font.bold: true
                        }
                    }
                }
            }

            RowLayout {
                objectName: "splitLegend"
                Layout.fillWidth: true
                spacing: 3
                Rectangle {
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: view.content.paceMarkerWidth
                    implicitHeight: view.content.paceMarkerHeight
                    color: view.content.paceColor
                }
                Text {
                    objectName: "splitPace"
                    text: view.content.paceText
                    color: view.content.paceColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 3 }
                Text {
                    objectName: "splitUpdated"
                    Layout.maximumWidth: implicitWidth
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: view.content.updatedText
                    color: view.content.updatedColor
                    font.family: view.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 6
                    maximumLineCount: 1
                }
            }
        }
    }
}
