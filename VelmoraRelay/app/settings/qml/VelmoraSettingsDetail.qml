import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.App

// The settings page's detail column: below the title band, the note that the settings apply to
// this computer (while another computer is shown), the section's header and its page in the
// 456-point column, or the "No settings found" card while the search lists nothing.
Item {
    id: detail
    required property VelmoraMacMainWindowView view
    objectName: "VelmoraSettingsDetail"

    VelmoraAgentViewModels { id: models; view: detail.view }
    readonly property var container: models.settingsContainer

    Flickable {
        objectName: "VelmoraSettingsDetailScroll"
        anchors.fill: parent
        anchors.topMargin: 56
        contentHeight: detail.container.scrolledHeight(column.implicitHeight)
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            width: 456
            x: detail.container.columnX(detail.width)
            spacing: 16

            Text {
                objectName: "VelmoraSettingsThisComputerNote"
                visible: detail.container.showsThisComputerNote
                text: detail.container.thisComputerNote
                color: VelmoraMainWindowStyle.secondaryText
                font.pixelSize: 10
            }
            Text {
                objectName: "VelmoraSettingsPageHeader"
                Layout.fillWidth: true
                text: detail.container.headerTitle
                color: VelmoraMainWindowStyle.text
                font.pixelSize: 22
                font.weight: Font.Bold
            }

            VelmoraContainerChrome {
                objectName: "VelmoraSettingsNoResults"
                visible: detail.container.showsNoResults
                Layout.preferredWidth: 456
                implicitHeight: detail.container.noResultsHeight(noResults.implicitHeight)
                shape: VelmoraGeometry.roundedRectangle(24)
                ColumnLayout {
                    id: noResults
                    anchors.centerIn: parent
                    spacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: detail.container.noResultsTitle
                    VelmoraSymbolIcon { name: "magnifyingglass"; color: VelmoraMainWindowStyle.secondaryText; Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: 22; Layout.preferredHeight: 22 }
                    Text { text: detail.container.noResultsTitle; color: VelmoraMainWindowStyle.text; font.pixelSize: 13; font.weight: Font.DemiBold; Layout.alignment: Qt.AlignHCenter }
                    Text { text: detail.container.noResultsDetail; color: VelmoraMainWindowStyle.secondaryText; font.pixelSize: 12; Layout.alignment: Qt.AlignHCenter }
                }
            }

            Item {
                objectName: "VelmoraSettingsSectionPage"
                visible: !detail.container.showsNoResults
                Layout.preferredWidth: 456
                implicitHeight: detail.container.sectionPageHeight(page.implicitHeight, detail.container.cardPadding)
                VelmoraContainerChrome {
                    anchors.fill: parent
                    visible: detail.container.showsCard
                    shape: VelmoraGeometry.roundedRectangle(24)
                }
                Loader {
                    id: page
                    x: detail.container.cardPadding
                    y: detail.container.cardPadding
                    width: detail.container.pageWidth
                    property url pageUrl: detail.container.pageUrl
                    onPageUrlChanged: setSource(pageUrl, { view: detail.view })
                    Component.onCompleted: setSource(pageUrl, { view: detail.view })
                }
            }
        }
    }
}
