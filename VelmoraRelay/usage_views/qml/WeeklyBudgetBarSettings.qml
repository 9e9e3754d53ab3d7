import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The weekly budget bar finish picker: the heading and a two-column grid of the nine finishes,
// each with three sample bars in the current widget colours. A tile stores its finish at once.
ColumnLayout {
    id: picker
    objectName: "WidgetAppearance.BarFinishes"
    spacing: 8
    readonly property alias model: settings

    VelmoraWeeklyBudgetBarSettings { id: settings }

    Text {
        objectName: "WidgetAppearance.BarFinishes.Heading"
        text: settings.heading
        color: settings.styles.text
        font.family: Qt.application.font.family
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: settings.tiles
            WidgetFinishButton {
                required property var modelData
                objectName: modelData.objectName
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.minimumWidth: 10
                title: modelData.title
                selected: modelData.selected
                accessibilityTitle: modelData.accessibilityTitle
                accessibilityValue: modelData.accessibilityValue
                chrome: modelData.chrome
                checkmarkSource: settings.styles.checkmarkSymbol
                textColor: settings.styles.text
                onActivated: settings.choose(modelData.rawValue)

                Row {
                    spacing: 3
                    Repeater {
                        model: modelData.samples
                        CodexDailyBudgetBarItem {
                            required property var modelData
                            objectName: modelData.objectName
                            width: settings.sampleBarWidth
                            height: settings.sampleBarHeight
                            input: modelData.input
                        }
                    }
                }
            }
        }
    }
}
