import QtQuick
import Velmora.App
import Velmora.Overview

// The overview tab: the overview page over the coordinator the window shows, with the stored
// layout and provider, asleep while the window is hidden or minimised.
VelmoraOverviewView {
    required property VelmoraMacMainWindowView view

    objectName: "VelmoraOverviewPage"
    relayModel: view.model
    layoutRawValue: view.overviewSurfaceLayoutRawValue
    selectedProviderRawValue: view.selectedProviderRawValue
    windowActivity: view.windowIsVisible
}
