import QtQuick
import Velmora.App
import Velmora.Atmosphere
import Velmora.ViewKit
import Velmora.ResetPlanner
import Velmora.Speech
import Velmora.Widgets

// The main window's frame: a sidebar column and a detail column, the floating sidebar toggle and
// page toggles over the detail column, and the overview edit bar at its bottom. Every decision
// (which page, which widths, what is shown) is the view's (VelmoraMacMainWindowView); this file
// only lays it out.
//
// Slots. Each slot loads one page file of this module (Velmora.App) when that file exists and
// nothing otherwise, so a page that is not built yet is never shown (VelmoraMainWindowPages has
// the file names). A page file's root item declares `required property VelmoraMacMainWindowView
// view` and is sized to its slot.
// - Sidebar column ("VelmoraSidebarContent"): VelmoraTidewardenSidebar.qml on the Tidewarden page,
//   VelmoraMainWindowSidebar.qml everywhere else (the provider list, the settings list, ...). It
//   starts below the window's title band (the window buttons sit above it).
// - Detail column ("VelmoraDetailPage"): the page of `view.currentTab`, filling the column up to
//   the window's top edge: VelmoraOverviewPage.qml, VelmoraSurfacesPage.qml,
//   VelmoraTidewardenPage.qml, or VelmoraSettingsDetail.qml (the settings container, which shows
//   `view.currentSettingsSection` through `view.settingsSectionPageUrl(section)`; the section pages
//   are VelmoraGeneralSettingsPage.qml, VelmoraAccountSettingsPage.qml,
//   VelmoraDevicesSettingsPage.qml, VelmoraAgentsSettingsPage.qml, VelmoraNotchSettingsPage.qml,
//   VelmoraWorktreesSettingsPage.qml and VelmoraAppearanceSettingsPage.qml).
// - Overview edit bar ("VelmoraOverviewEditBar"): VelmoraOverviewEditModeBar.qml, at the bottom
//   of the detail column while `view.showsOverviewEditBar`.
// - Playback panel ("VelmoraSpeechPlaybackPanel"): over the bottom of the detail column while a
//   reply is read aloud (`view.speechReader`, which the task rows below reach through
//   VelmoraWidgetEnvironment.speechReader).
// Pages navigate only through the view: `openSettingsSection(section)`, `backFromSettings()`,
// `openTidewarden()`, `beginOverviewEditMode()` and `endOverviewEditMode()`, or by writing the
// view's stored settings (`selectedTabRawValue`, `selectedSettingsSectionRawValue`, ...). The
// settings list shows `view.visibleSettingsSections`, with `settingsSectionTitle(section)` and
// `settingsSectionIcon(section)`.
Item {
    id: frame
    objectName: "VelmoraMacMainWindow"

    required property VelmoraMacMainWindowView view
    // The band at the top that acts as the title bar (the window's buttons float in it).
    readonly property real titleBandHeight: 28

    anchors.fill: parent
    VelmoraWidgetEnvironment.speechReader: frame.view.speechReader
    VelmoraWidgetEnvironment.surfaceViews: frame.view.surfaceViews
    Component.onCompleted: frame.view.contentAppeared()
    Component.onDestruction: frame.view.contentDisappeared()

    // The atmosphere host's facts about the window, handed to the view.
    Binding {
        target: frame.view
        property: "windowIsVisible"
        value: frame.VelmoraEnvironment.atmosphereActivityOverride
    }
    Binding {
        target: frame.view
        property: "windowIsPresented"
        value: frame.VelmoraEnvironment.macWindowPresented
    }

    // The window's reset planner: its dialog covers the detail column while the sidebar column
    // shows the planner's editor for the same presentation.
    VelmoraResetPlannerSession {
        id: plannerSession
        usesWindowSidebar: true
    }

    // The first-run onboarding: while it is due it lies over both columns, whose controls are then
    // disabled, hidden from assistive technologies and whose animated backgrounds pause.
    VelmoraOnboardingPresentation {
        id: onboarding
        view: frame.view
        collectsProviders: true
        hasSetupContent: true
        incomingActivityOverride: frame.VelmoraEnvironment.atmosphereActivityOverride
    }

    VelmoraSidebarSplit {
        id: split
        objectName: "VelmoraSidebarSplit"
        anchors.fill: parent
        enabled: onboarding.contentEnabled
        Accessible.ignored: onboarding.needsPresentation
        VelmoraEnvironment.atmosphereActivityOverride: onboarding.contentActivityOverride

        // The sidebar width the user dragged to; the view keeps it within the page's limits.
        property real preferredSidebarWidth: frame.view.sidebarIdealWidth

        sidebarCollapsed: !frame.view.sidebarShown
        onCollapseRequested: (collapsed) => frame.view.setSidebarCollapsed(collapsed)

        Item {
            id: sidebarColumn
            objectName: "VelmoraSidebarColumn"
            width: frame.view.sidebarColumnWidth(frame.view.sidebarShown, frame.view.sidebarMinimumWidth,
                                                 frame.view.sidebarMaximumWidth, split.preferredSidebarWidth)
            height: parent.height
            visible: frame.view.sidebarShown
            clip: true

            Rectangle {
                anchors.fill: parent
                color: VelmoraMainWindowStyle.sidebarBackground
            }

            VelmoraSidebarCollapsePolicy {
                objectName: "VelmoraSidebarCollapsePolicy"
                locked: frame.view.sidebarCollapseLocked
                width: 0
                height: 0
            }

            VelmoraPageSlot {
                objectName: "VelmoraSidebarContent"
                anchors.fill: parent
                anchors.topMargin: frame.titleBandHeight
                visible: !plannerSession.isPresented
                view: frame.view
                page: frame.view.sidebarPageUrl
            }

            Loader {
                objectName: "VelmoraPlannerSidebarSlot"
                anchors.fill: parent
                anchors.topMargin: frame.titleBandHeight
                active: plannerSession.isPresented
                sourceComponent: VelmoraResetPlannerSidebar { session: plannerSession }
            }

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: VelmoraMainWindowStyle.divider
            }
        }

        // Dragging the divider resizes the sidebar; dragging it well past the narrowest width
        // collapses it (when the split lets it collapse).
        MouseArea {
            id: divider
            objectName: "VelmoraSidebarDivider"
            anchors.horizontalCenter: sidebarColumn.right
            width: 8
            height: parent.height
            visible: frame.view.sidebarShown
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            // Its top end lies in the title band, where it still resizes the sidebar.
            readonly property bool takesTitleBandPresses: true
            onPositionChanged: (mouse) => {
                if (!pressed)
                    return
                const wanted = mapToItem(split, mouse.x, 0).x
                if (frame.view.dividerDragCollapses(wanted))
                    split.collapseSidebar()
                else
                    split.preferredSidebarWidth = wanted
            }
        }

        Item {
            id: detailColumn
            objectName: "VelmoraDetailColumn"
            anchors.left: sidebarColumn.right
            anchors.right: parent.right
            height: parent.height

            // The atmosphere behind the pages, animated only while the window can be seen (the
            // atmosphere host's activity reaches it through the environment).
            VelmoraMacWindowAtmosphereSignals {
                id: detailSignals
                relayModel: frame.view.model
                selectedProviderRawValue: frame.view.selectedProviderRawValue
                activityMotionEnabled: frame.view.auroraActivityMotionEnabled
                usagePaceColorEnabled: frame.view.auroraUsagePaceColorEnabled
                circadianAllowanceEnabled: frame.view.circadianAllowanceEnabled
                windowActivity: frame.view.windowIsVisible
                active: frame.view.detailAtmosphereShown
            }

            // The settings background's canvas, which the appearance page's preview scales down.
            Binding {
                target: frame.view
                property: "settingsBackgroundSize"
                value: Qt.size(detailColumn.width, detailColumn.height)
            }

            VelmoraAtmosphereBackground {
                objectName: "VelmoraDetailAtmosphere"
                anchors.fill: parent
                visible: frame.view.detailAtmosphereShown
                style: frame.view.atmosphereStyleRawValue
                customProfileText: frame.view.customAuroraProfileRawValue
                shaderProfileText: frame.view.shaderLibraryProfileRawValue
                framing: frame.view.auroraFramingRawValue
                activeAgentCount: detailSignals.activeAgentCount
                paceHeadroomFraction: detailSignals.paceHeadroomFraction
                activityMotionEnabled: frame.view.auroraActivityMotionEnabled
                usagePaceColorEnabled: frame.view.auroraUsagePaceColorEnabled
            }

            ResetPlannerDialogHost {
                anchors.fill: parent
                session: plannerSession

                VelmoraPageSlot {
                    objectName: "VelmoraDetailPage"
                    anchors.fill: parent
                    view: frame.view
                    page: frame.view.detailPageUrl
                }

                VelmoraSectionToggle {
                    objectName: "VelmoraSidebarToggle"
                    x: 14
                    y: frame.view.floatingTogglesTop
                    visible: frame.view.showsSidebarToggle
                    icon: frame.view.sidebarToggleIcon
                    title: frame.view.sidebarToggleTitle
                    isSelected: frame.view.sidebarToggleSelected
                    onSetSelected: (selected) => frame.view.setSidebarToggleSelected(selected)
                }

                Row {
                    objectName: "VelmoraPageToggles"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    y: frame.view.floatingTogglesTop
                    spacing: 12
                    visible: frame.view.showsPageToggles

                    Repeater {
                        model: frame.view.pageToggles
                        delegate: VelmoraSectionToggle {
                            required property var modelData
                            objectName: modelData.objectName
                            icon: modelData.icon
                            title: modelData.title
                            isSelected: modelData.isSelected
                            onSetSelected: (selected) => frame.view.setPageToggleSelected(modelData.rawValue, selected)
                        }
                    }
                }

                // Loaded once it exists, when the overview is first edited (it is kept after
                // that); it moves in from the bottom edge with a fade while the overview is
                // edited, and back out when editing ends.
                VelmoraPageSlot {
                    id: editBar
                    objectName: "VelmoraOverviewEditBar"
                    readonly property bool shown: frame.view.showsOverviewEditBar
                    property bool wasShown: false
                    onShownChanged: if (shown) wasShown = true
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: frame.view.overviewEditBarY(shown, parent.height, height)
                    opacity: frame.view.overviewEditBarOpacity
                    visible: opacity > 0
                    enabled: shown
                    view: frame.view
                    page: shown || wasShown ? frame.view.overviewEditBarUrl : ""

                    Behavior on y {
                        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                    }
                    Behavior on opacity {
                        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                    }
                }

                // Built when a reply is first read aloud (and kept after that); it moves in from
                // the bottom edge with a fade while a reply is read aloud.
                Loader {
                    id: speechPanel
                    readonly property QtObject reader: frame.view.speechReader
                    readonly property bool shown: reader.showsPanel
                    property bool wasShown: false
                    onShownChanged: if (shown) wasShown = true
                    active: shown || wasShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: reader.panelY(shown, detailColumn.height, height)
                    opacity: reader.panelOpacity(shown)
                    visible: opacity > 0
                    enabled: shown

                    Behavior on y {
                        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                    }
                    Behavior on opacity {
                        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                    }

                    sourceComponent: VelmoraSpeechPlaybackPanel {
                        readonly property QtObject reader: speechPanel.reader
                        availableWidth: reader.panelAvailableWidth(detailColumn.width)
                        title: reader.playbackTitle
                        isPaused: reader.isPaused
                        elapsedBeforeCurrentRun: reader.elapsedBeforeCurrentRun
                        resumedAt: reader.resumedAt
                        rate: frame.view.speechRate
                        onTogglePause: reader.togglePause()
                        onSeekBackward: reader.seekBackward()
                        onSeekForward: reader.seekForward()
                        onCycleRate: reader.cycleRate()
                        onStop: reader.stopReading()
                    }
                }
            }
        }
    }

    // The onboarding's screen comes from its file, not from a component of this one, so that its
    // type and those of its steps are loaded only when it is due: once done, the window never
    // shows it again.
    Loader {
        objectName: "VelmoraOnboardingSlot"
        anchors.fill: parent
        active: onboarding.needsPresentation
        Component.onCompleted: setSource("VelmoraOnboardingView.qml", {
            presentation: onboarding,
            setupContent: onboardingSetup,
            topInset: frame.titleBandHeight
        })
    }

    // The last step's provider set-up: the agent integrations in their onboarding form, from its
    // file for the same reason.
    Component {
        id: onboardingSetup
        Item {
            implicitHeight: agentsForm.implicitHeight
            VelmoraAgentViewModels { id: onboardingModels; view: frame.view }
            Loader {
                id: agentsForm
                width: parent.width
                active: onboardingModels.onboardingAgentIntegrations !== null
                Component.onCompleted: setSource("AgentIntegrationsSettingsView.qml", {
                    model: Qt.binding(() => onboardingModels.onboardingAgentIntegrations)
                })
            }
        }
    }
}
