import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App
import Velmora.Atmosphere
import Velmora.ViewKit
import Velmora.Overview
import Velmora.UsageViews

// The Appearance section's page in the settings container: the tab picker, then either the
// background's half (the atmosphere card: the "Show background" switch, the veil, the theme picker
// and the chosen style's customisation; then the wallpaper card) or the widgets' half (the hint
// that a single widget is set up from the overview, the widget colour card and the bar finish
// card).
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: column.implicitHeight

    VelmoraAppearanceSettingsPageModel {
        id: page
        view: root.view
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16

        // A segmented picker of the two halves, sized to its content.
        Row {
            objectName: "VelmoraAppearanceTabPicker"
            Accessible.role: Accessible.PageTabList
            Accessible.name: page.pickerTitle
            Repeater {
                model: page.tabs
                delegate: Button {
                    id: tab
                    required property var modelData
                    objectName: tab.modelData.objectName
                    text: tab.modelData.title
                    checked: tab.modelData.isSelected
                    font.pixelSize: 13
                    onClicked: page.chooseTab(tab.modelData.tag)
                    background: Rectangle {
                        color: VelmoraMainWindowStyle.segmentFill(tab.checked, tab.down)
                    }
                    contentItem: Text {
                        text: tab.text
                        font: tab.font
                        color: VelmoraMainWindowStyle.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // The Background half: the atmosphere card, made afresh each time the half is shown (so
        // nothing of it runs behind the widgets' half), with the settings background drawn small
        // as the editor's preview; then the wallpaper card over the main window's wallpaper store,
        // which keeps any import running while the half or the page is gone.
        Loader {
            objectName: "VelmoraAppearanceBackgroundHalf"
            Layout.fillWidth: true
            active: page.showsBackground
            visible: page.showsBackground
            sourceComponent: ColumnLayout {
                spacing: 16

                Item {
                    objectName: "VelmoraAppearanceAtmosphereCard"
                    Layout.fillWidth: true
                    implicitHeight: atmosphere.implicitHeight + 64
                    VelmoraContainerChrome {
                        anchors.fill: parent
                        shape: VelmoraGeometry.roundedRectangle(24)
                    }
                    VelmoraAtmosphereSettingsControls {
                        id: atmosphere
                        x: 32
                        y: 32
                        width: parent.width - 64
                        settings: root.view
                        style: VelmoraMainWindowStyle
                        showsBehavior: false
                        showsVisibilityControls: true
                        previewContent: Component {
                            VelmoraScaledBackgroundPreview {
                                objectName: "VelmoraAppearanceBackgroundPreview"
                                canvasSize: root.view.settingsBackgroundSize
                                content: Component {
                                    VelmoraWorkingPageBackground {
                                        view: root.view
                                    }
                                }
                            }
                        }
                    }
                }

                Item {
                    objectName: "VelmoraAppearanceWallpaperCard"
                    Layout.fillWidth: true
                    implicitHeight: wallpaper.implicitHeight + 64
                    VelmoraContainerChrome {
                        anchors.fill: parent
                        shape: VelmoraGeometry.roundedRectangle(24)
                    }
                    VelmoraWallpaperSettingsCard {
                        id: wallpaper
                        x: 32
                        y: 32
                        width: parent.width - 64
                        store: root.view.wallpaperStore
                        settings: root.view
                        style: VelmoraMainWindowStyle
                    }
                }
            }
        }

        Text {
            objectName: "VelmoraAppearanceWidgetHint"
            visible: !page.showsBackground
            Layout.fillWidth: true
            text: colors.page.widgetHint
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        Item {
            objectName: "VelmoraAppearanceWidgetColorCard"
            visible: !page.showsBackground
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
            visible: !page.showsBackground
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
