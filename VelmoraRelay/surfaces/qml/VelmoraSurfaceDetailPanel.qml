import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The displayed surface in detail: its name, the Work Value explainer on that surface, its widget
// gallery (or, for a surface without a home widget, its overview tile or reset sample), its
// Dynamic Island and Live Activity previews, and the destinations it declares.
Rectangle {
    id: panel

    required property QtObject page
    property QtObject relayModel
    // The row's surface; the panel reads the page's displayed surface.
    property int surfaceID
    property string rawID
    property string displayName

    objectName: "surfaces-detail-panel"
    implicitHeight: content.implicitHeight + 36
    radius: 24
    color: panel.page.panelFill
    border.width: 1
    border.color: panel.page.panelOutline

    Column {
        id: content
        x: 18
        y: 18
        width: panel.width - 36
        spacing: 16

        Item {
            objectName: "surfacesPanelHeader"
            width: parent.width
            implicitHeight: titles.implicitHeight
            height: implicitHeight

            Column {
                id: titles
                width: parent.width - 32
                spacing: 5

                Text {
                    objectName: "surfacesPanelTitle"
                    width: parent.width
                    text: panel.page.panelTitle
                    color: panel.page.textColor
                    font.family: panel.page.fontFamily
                    font.pixelSize: 22
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "surfacesPanelSubtitle"
                    width: parent.width
                    text: panel.page.panelSubtitle
                    color: panel.page.secondaryColor
                    font.family: panel.page.fontFamily
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
            BusyIndicator {
                id: progress
                objectName: "surfacesApplyingProgress"
                anchors.right: parent.right
                visible: panel.page.showsProgress
                running: panel.page.showsProgress
                width: 24
                height: 24
                Accessible.name: panel.page.progressLabel
            }
        }

        Column {
            objectName: "surfacesWorkValueExplainer"
            visible: panel.page.showsWorkValueExplainer
            width: parent.width
            spacing: 8

            Repeater {
                model: panel.page.workValueExplainer

                TextEdit {
                    required property var modelData
                    objectName: modelData.objectName
                    width: content.width
                    readOnly: true
                    selectByMouse: true
                    text: modelData.text
                    color: modelData.color
                    font.family: panel.page.fontFamily
                    font.pixelSize: modelData.pixelSize
                    font.bold: modelData.bold
                    wrapMode: TextEdit.Wrap
                }
            }
        }

        Column {
            objectName: "surfacesWidgetSection"
            visible: panel.page.showsWidgetGallery
            width: parent.width
            spacing: 10

            Text {
                text: panel.page.widgetKitHeading
                color: panel.page.secondaryColor
                font.family: panel.page.fontFamily
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.2
                Accessible.role: Accessible.Heading
            }
            // Places the surface on the desktop as a small widget; says so when that fails.
            Button {
                objectName: "surfacesAddToDesktop"
                visible: panel.page.showsAddToDesktop
                text: panel.page.addToDesktopLabel
                onClicked: panel.page.addToDesktop()
            }
            Text {
                objectName: "surfacesAddToDesktopFailure"
                width: parent.width
                visible: panel.page.showsAddToDesktopFailure
                text: panel.page.addToDesktopFailure
                color: panel.page.secondaryColor
                font.family: panel.page.fontFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Loader {
                objectName: "surfacesWidgetGallery"
                width: parent.width
                active: panel.page.showsWidgetGallery
                sourceComponent: VelmoraSelectedSurfaceGallery {
                    height: implicitHeight
                    page: panel.page
                    relayModel: panel.relayModel
                    surfaceID: panel.page.panelSurfaceID
                    rawID: panel.page.panelRawID
                }
            }
            VelmoraCreditExpiryDisclosure {
                width: parent.width
                page: panel.page
                relayModel: panel.relayModel
                surfaceID: panel.page.panelSurfaceID
            }
        }

        Column {
            objectName: "surfacesOverviewSection"
            visible: panel.page.showsOverviewSection
            width: parent.width
            spacing: 10

            Text {
                text: panel.page.overviewHeading
                color: panel.page.secondaryColor
                font.family: panel.page.fontFamily
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.2
                Accessible.role: Accessible.Heading
            }
            Loader {
                objectName: "surfacesOverviewPreview"
                width: parent.width
                height: panel.page.overviewPreviewHeight
                active: panel.page.showsOverviewSection
                Component.onCompleted: setSource(panel.page.overviewPreviewURL, {
                    relayModel: Qt.binding(() => panel.relayModel),
                    surfaceID: Qt.binding(() => panel.page.panelSurfaceID),
                    family: Qt.binding(() => panel.page.overviewPreviewFamily)
                })
            }
            Button {
                objectName: "surfacesOpenResetUtilities"
                visible: panel.page.showsResetSample
                text: panel.page.openResetUtilitiesLabel
                onClicked: panel.page.openResetUtilities()
            }
        }

        // The phone's island presentations of the surface: compact, minimal and expanded, then the
        // lock-screen Live Activity. Each is made only while its section is shown.
        ColumnLayout {
            objectName: "surfacesDynamicIslandSection"
            visible: panel.page.showsDynamicIsland
            width: parent.width
            spacing: 10

            Text {
                text: panel.page.dynamicIslandHeading
                color: panel.page.secondaryColor
                font.family: panel.page.fontFamily
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.2
                Accessible.role: Accessible.Heading
            }
            Loader {
                objectName: "surfacesDynamicIslandPreview"
                Layout.fillWidth: true
                Layout.maximumWidth: panel.page.dynamicIslandMaximumWidth
                active: panel.page.showsDynamicIsland
                source: panel.page.islandPreviewURL
                onLoaded: {
                    item.relayModel = Qt.binding(() => panel.relayModel)
                    item.surfaceID = Qt.binding(() => panel.page.panelSurfaceID)
                    item.placement = "dynamicIsland"
                    item.titled = true
                }
            }
        }

        ColumnLayout {
            objectName: "surfacesLiveActivitySection"
            visible: panel.page.showsLiveActivity
            width: parent.width
            spacing: 10

            Text {
                text: panel.page.liveActivityHeading
                color: panel.page.secondaryColor
                font.family: panel.page.fontFamily
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.2
                Accessible.role: Accessible.Heading
            }
            Loader {
                objectName: "surfacesLiveActivityPreview"
                Layout.fillWidth: true
                Layout.maximumWidth: panel.page.liveActivityMaximumWidth
                active: panel.page.showsLiveActivity
                source: panel.page.islandPreviewURL
                onLoaded: {
                    item.relayModel = Qt.binding(() => panel.relayModel)
                    item.surfaceID = Qt.binding(() => panel.page.panelSurfaceID)
                    item.placement = "lockScreen"
                }
            }
        }

        VelmoraSurfaceDestinationSummary {
            width: parent.width
            page: panel.page
        }
    }
}
