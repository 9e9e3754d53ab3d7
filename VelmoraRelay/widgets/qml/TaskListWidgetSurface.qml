import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The recent tasks surface as a home widget: the recent (or pinned) task list, or the power queue
// when that is the mode in effect. Every text, colour, size and row comes from its view model; the
// host sets the three inputs (and, where it has them, the speech state and actions).
Item {
    id: surface
    objectName: "taskListWidgetSurface"

    // The coordinator whose displayed content state is drawn.
    property QtObject relayModel
    // A VelmoraSurfaceID value (activeAgents or its chatTimes alias).
    property int surfaceID: -1
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    property int family: 0
    // The mode the host chose ("recent", "pinned", "powerQueue"); empty leaves it to the
    // environment, the island preferences and the stored overview mode.
    property string trackedChatsTab
    // The reader of replies the host passes down (VelmoraWidgetEnvironment.speechReader), unless
    // the host sets these itself.
    property string speechLoadingTaskID: VelmoraWidgetEnvironment.speechLoadingTaskID
    property string speechSpeakingTaskID: VelmoraWidgetEnvironment.speechSpeakingTaskID
    // The host reads replies aloud: the large sizes then offer the control on Codex rows.
    property bool readAloudAvailable: VelmoraWidgetEnvironment.readAloudAvailable
    readonly property alias viewModel: model

    signal readTaskAloud(string taskID)
    signal stopReading()

    onReadTaskAloud: (taskID) => VelmoraWidgetEnvironment.readTaskAloud(taskID)
    onStopReading: VelmoraWidgetEnvironment.stopReading()

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibilitySummary
    VelmoraEnvironment.widgetHeaderPointSize: model.headerPointSize

    VelmoraTaskListWidgetModel {
        id: model
        objectName: "taskListWidgetModel"
        publishedState: surface.relayModel?.publishedState ?? null
        family: surface.family
        width: surface.width
        height: surface.height
        margins: surface.VelmoraEnvironment.widgetMargins
        presentation: surface.VelmoraWidgetEnvironment.recentTasksPresentation
        modeOverride: surface.VelmoraWidgetEnvironment.taskListModeOverride
        timerReference: surface.VelmoraWidgetEnvironment.taskTimerReference
        trackedChatsTab: surface.trackedChatsTab
        speechLoadingTaskID: surface.speechLoadingTaskID
        speechSpeakingTaskID: surface.speechSpeakingTaskID
        readAloudAvailable: surface.readAloudAvailable
        timelineActive: surface.visible && surface.Window.window !== null && surface.Window.window.visible
        onReadTaskAloudRequested: (taskID) => surface.readTaskAloud(taskID)
        onStopReadingRequested: surface.stopReading()
    }

    RecentTasksView {
        anchors.fill: parent
        visible: model.showsRecent
        viewModel: model
    }

    PowerQueueView {
        anchors.fill: parent
        visible: model.showsPowerQueue
        viewModel: model
    }
}
