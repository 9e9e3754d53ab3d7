import QtQuick
import Velmora.App
import Velmora.Overview as Overview

// The overview's edit-mode bar at the bottom of the window: Reset stores the default layout, Done
// leaves edit mode.
Overview.VelmoraOverviewEditModeBar {
    required property VelmoraMacMainWindowView view

    layoutRawValue: view.overviewSurfaceLayoutRawValue
    onResetRequested: (layout) => view.overviewSurfaceLayoutRawValue = layout
    onDoneRequested: view.endOverviewEditMode()
}
