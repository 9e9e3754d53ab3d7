import QtQuick
import Velmora.Overview
import Velmora.ResetViews
import Velmora.ViewKit
import Velmora.Widgets

// The overview page: over the canvas backdrop, a vertically scrolling column of the hero section
// (the outlined masthead, a 72-point gap and the hero band) and the main column with the card
// arrangement. The page's view model (VelmoraOverviewPage) reads the coordinator and computes
// every text, size and place; this file lays them out.
Item {
    id: root
    objectName: "VelmoraOverviewView"

    // The coordinator (RelayViewModel), the stored layout, the selected provider, and whether the
    // window is shown and not minimised.
    property QtObject relayModel: null
    // What the page itself shows (a published state whose displayed state is the shown computer's
    // for the selected provider); the cards draw from the relay model.
    property QtObject pageState: null
    property string layoutRawValue: ""
    property string selectedProviderRawValue: "codex"
    property var windowActivity: undefined
    // Customisation: the host's edit mode (undefined while the page keeps its own), whether the
    // host shows the controls without editing, offers "Customize", or opens customisation itself.
    property var editMode: undefined
    property bool externallyShowsResizeHandles: false
    property bool showsCustomizationButton: true
    property bool opensCustomization: false
    // The tracked chats the widget settings offer: the tab in force and whether the host can
    // switch it (it listens to selectTrackedChatsTab).
    property string trackedChatsTabRawValue: "recent"
    property bool canSelectTrackedChatsTab: false
    // The daylight-aware allowance chart setting the daily budget's settings offer (undefined:
    // the host offers none); a flip of its switch asks through circadianAllowanceChangeRequested.
    property var circadianAllowanceEnabled: undefined
    // The backdrop: whether the page draws one, and the appearance it draws with. The circadian
    // pace switch is the appearance's own, apart from the widget settings' offer above.
    property bool showsBackground: true
    property bool atmosphereEnabled: true
    property string atmosphereStyle: "customAurora"
    property string customAuroraProfileText: ""
    property string shaderLibraryProfileText: ""
    property string auroraFraming: "device"
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    property bool circadianPace: false
    property real veilIntensity: 1
    property url wallpaperSource: ""
    property bool wallpaperOverlayEnabled: true
    property real wallpaperOverlayIntensity: 0.3
    readonly property VelmoraOverviewPage model: page

    // The page's save callback and the requests it makes of its host.
    signal saveOverviewLayout(string layoutRawValue)
    signal editModeChangeRequested(bool active)
    signal openCustomizationRequested(real contentWidth)
    signal selectTrackedChatsTab(string tabRawValue)
    signal circadianAllowanceChangeRequested(bool enabled)

    VelmoraOverviewPage {
        id: page
        publishedState: root.pageState
        surfaceViews: root.VelmoraWidgetEnvironment.surfaceViews
        layoutRawValue: root.layoutRawValue
        selectedProviderRawValue: root.selectedProviderRawValue
        pageWidth: root.width
        pageHeight: root.height
        windowActivity: root.windowActivity
        editMode: root.editMode
        externallyShowsResizeHandles: root.externallyShowsResizeHandles
        showsCustomizationButton: root.showsCustomizationButton
        opensCustomization: root.opensCustomization
        circadianPace: root.circadianPace
        onSaveOverviewLayout: (layout) => root.saveOverviewLayout(layout)
        onEditModeChangeRequested: (active) => root.editModeChangeRequested(active)
        onOpenCustomizationRequested: (width) => root.openCustomizationRequested(width)
    }

    Binding {
        target: page.widgetSettings
        property: "trackedChatsTabRawValue"
        value: root.trackedChatsTabRawValue
    }
    Binding {
        target: page.widgetSettings
        property: "canSelectTrackedChatsTab"
        value: root.canSelectTrackedChatsTab
    }
    Binding {
        target: page.widgetSettings
        property: "circadianAllowanceEnabled"
        value: root.circadianAllowanceEnabled
    }
    Connections {
        target: page.widgetSettings
        function onSelectTrackedChatsTab(tab) { root.selectTrackedChatsTab(tab) }
        function onCircadianAllowanceChangeRequested(enabled) { root.circadianAllowanceChangeRequested(enabled) }
    }

    // Escape ends a drag or resize (the layout before it comes back), closes the settings or the
    // allowance options, or leaves edit mode; it is only taken while there is something to end.
    Shortcut {
        sequence: "Escape"
        enabled: page.customizing || page.widgetSettingsOpen
        onActivated: page.escape()
    }
    // A drag does not outlive the window's focus.
    Connections {
        target: root.Window.window
        function onActiveChanged() {
            if (!root.Window.window.active)
                page.cancelGestures()
        }
    }

    // The minute timeline: relative ages and reset times advance; it sleeps with the window.
    VelmoraMinuteTimer {
        objectName: "VelmoraOverviewMinuteClock"
        running: page.windowActive
        onTriggered: page.refresh()
    }

    VelmoraOverviewBackground {
        anchors.fill: parent
        shown: root.showsBackground
        wallpaperSource: root.wallpaperSource
        atmosphereEnabled: root.atmosphereEnabled
        atmosphereStyle: root.atmosphereStyle
        veilIntensity: root.veilIntensity
        overlayEnabled: root.wallpaperOverlayEnabled
        overlayIntensity: root.wallpaperOverlayIntensity
        customProfileText: root.customAuroraProfileText
        shaderProfileText: root.shaderLibraryProfileText
        framing: root.auroraFraming
        activeAgentCount: page.activeAgentCount
        paceHeadroomFraction: page.paceHeadroomFraction
        activityMotionEnabled: root.activityMotionEnabled
        usagePaceColorEnabled: root.usagePaceColorEnabled
    }

    Flickable {
        id: scroll
        objectName: "VelmoraOverviewScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Fully transparent while the reset planner is presented over the page, so that only the
        // backdrop shows under the dialog's dimmer.
        opacity: scroll.VelmoraResetPlanner.backgroundContentOpacity
        // Behind the widget settings the page takes no clicks and is hidden from accessibility.
        enabled: !page.widgetSettingsOpen
        Accessible.role: Accessible.Pane
        Accessible.ignored: page.widgetSettingsOpen

        Column {
            id: column
            width: scroll.width

            Item {
                objectName: "VelmoraOverviewHeroSection"
                width: column.width
                height: hero.height
                visible: page.heroVisible
                // While customising, the section's action "Turn Hero off" is Delete or Backspace.
                activeFocusOnTab: page.showsHeroEditControls
                Accessible.role: Accessible.Grouping
                Accessible.description: page.heroAccessibilityAction
                Keys.onPressed: (event) => { event.accepted = page.heroKeyPressed(event.key, event.modifiers) }

                Column {
                    id: hero
                    width: parent.width
                    topPadding: page.heroTopPadding
                    bottomPadding: 12
                    leftPadding: page.heroHorizontalPadding

                    VelmoraOutlinedMasthead {
                        objectName: "VelmoraOutlinedMasthead"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: implicitWidth
                        height: implicitHeight
                        title: page.mastheadTitle
                        enabled: false
                        Accessible.role: Accessible.Heading
                        Accessible.name: accessibleLabel
                    }
                    Item {
                        width: 1
                        height: 72
                        Accessible.ignored: true
                    }
                    VelmoraOverviewHeroBand {
                        width: page.heroContentWidth
                        height: implicitHeight
                        page: page
                    }
                }
                // While customising: the outline around the band and its controls over its top.
                Rectangle {
                    objectName: "VelmoraOverviewHeroOutline"
                    visible: page.showsHeroEditControls
                    anchors.top: parent.top
                    anchors.topMargin: 12
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: page.contentWidth
                    radius: 22
                    color: VelmoraOverviewChrome.clear
                    border.color: page.heroOutlineColor
                    border.width: 1
                }
                // Built only while the band shows them.
                Loader {
                    active: page.showsHeroEditControls
                    x: page.contentX
                    y: 12
                    z: 2
                    width: page.contentWidth
                    sourceComponent: VelmoraOverviewHeroEditControls {
                        objectName: "VelmoraOverviewHeroEditControls"
                        // Inside the component a bare "page" is the controls' own property.
                        page: root.model
                    }
                }
            }

            Column {
                objectName: "VelmoraOverviewMainColumn"
                width: column.width
                topPadding: page.mainColumnTopPadding
                bottomPadding: 32
                leftPadding: page.contentX

                spacing: 16

                VelmoraOverviewCardGrid {
                    objectName: "velmora-overview-grid"
                    width: page.contentWidth
                    height: page.gridHeight
                    page: page
                    relayModel: root.relayModel
                }
                VelmoraOverviewCustomizationHeader {
                    objectName: "VelmoraOverviewCustomizationHeader"
                    width: page.contentWidth
                    height: implicitHeight
                    page: page
                }
                // Built only while the page offers it; the column leaves no space for it otherwise.
                Loader {
                    active: page.showsAddWidgetsSection
                    visible: active
                    width: page.contentWidth
                    sourceComponent: VelmoraOverviewAddWidgetsSection {
                        page: root.model
                        relayModel: root.relayModel
                    }
                }
            }
        }
    }

    VelmoraOverviewWidgetSettingsOverlay {
        anchors.fill: parent
        z: 10
        settings: page.widgetSettings
        relayModel: root.relayModel
    }
}
