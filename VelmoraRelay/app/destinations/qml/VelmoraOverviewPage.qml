import QtQuick
import Velmora.App
import Velmora.Overview

// The overview tab: the overview page over the computer the window shows (the coordinator, or
// the window's display of another computer), with the stored layout and provider, asleep while
// the window is hidden or minimised. The window owns the edit mode ("Customize" starts it, its bar
// ends it) and stores every layout the page saves.
VelmoraOverviewView {
    id: overview
    required property VelmoraMacMainWindowView view

    objectName: "VelmoraOverviewPage"
    relayModel: view.pageRelayModel
    pageState: view.pageState
    layoutRawValue: view.overviewSurfaceLayoutRawValue
    selectedProviderRawValue: view.selectedProviderRawValue
    windowActivity: view.windowIsVisible
    editMode: view.overviewEditModeActive
    opensCustomization: true
    onSaveOverviewLayout: (layout) => view.overviewSurfaceLayoutRawValue = layout
    onEditModeChangeRequested: (active) => active ? view.beginOverviewEditMode() : view.endOverviewEditMode()
    onOpenCustomizationRequested: view.beginOverviewEditMode()
    trackedChatsTabRawValue: view.overviewTrackedChatsTabRawValue
    canSelectTrackedChatsTab: true
    onSelectTrackedChatsTab: (tab) => view.selectTrackedChatsTab(tab)
    circadianAllowanceEnabled: view.circadianAllowanceEnabled
    onCircadianAllowanceChangeRequested: (enabled) => view.circadianAllowanceEnabled = enabled
    // Its backdrop: the window's appearance and the user's wallpaper with the theme over it.
    wallpaperSource: view.wallpaperStore.imageSource
    wallpaperOverlayEnabled: view.wallpaperStore.overlayEnabled
    wallpaperOverlayIntensity: view.wallpaperStore.overlayIntensity
    atmosphereEnabled: view.atmosphereEnabled
    atmosphereStyle: view.atmosphereStyleRawValue
    customAuroraProfileText: view.customAuroraProfileRawValue
    shaderLibraryProfileText: view.shaderLibraryProfileRawValue
    auroraFraming: view.auroraFramingRawValue
    activityMotionEnabled: view.auroraActivityMotionEnabled
    usagePaceColorEnabled: view.auroraUsagePaceColorEnabled
    circadianPace: view.circadianAllowanceEnabled
    veilIntensity: view.effectiveVeilIntensity

    // Another computer's tracked chats are changed on that computer.
    Binding {
        target: overview.model.widgetSettings
        property: "trackedChatsUnavailableMessage"
        value: overview.view.trackedChatsUnavailableMessage
    }
}
