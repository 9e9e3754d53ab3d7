import QtQuick
import QtQuick.Layouts
import Velmora.App
import Velmora.Model
import Velmora.UsageViews

// The Appearance section's page in the settings container: the widgets' half, with the hint that
// a single widget is set up from the overview, the widget colour card and the bar finish card.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16

        Text {
            objectName: "VelmoraAppearanceWidgetHint"
            Layout.fillWidth: true
            text: colors.page.widgetHint
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        Item {
            objectName: "VelmoraAppearanceWidgetColorCard"
            Layout.fillWidth: true
            implicitHeight: colors.implicitHeight + 64
            VelmoraContainerChrome {
                anchors.fill: parent
                shape: VelmoraGeometry.roundedRectangle(24)
            }
            WidgetColorSettingsPage {
                id: colors
                x: 32
                y: 32
                width: parent.width - 64
            }
        }

        Item {
            objectName: "VelmoraAppearanceBarFinishCard"
            Layout.fillWidth: true
            implicitHeight: finishes.implicitHeight + 64
            VelmoraContainerChrome {
                anchors.fill: parent
                shape: VelmoraGeometry.roundedRectangle(24)
            }
            WeeklyBudgetBarSettings {
                id: finishes
                x: 32
                y: 32
                width: parent.width - 64
            }
        }
    }
}
