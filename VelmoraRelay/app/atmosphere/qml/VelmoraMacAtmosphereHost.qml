import QtQuick
import Velmora.ViewKit
import Velmora.App

// Wraps the main window's content and tells everything inside whether its window can be seen:
// `VelmoraEnvironment.atmosphereActivityOverride` (the window is visible, not minimized and
// exposed: animated backgrounds may run) and `VelmoraEnvironment.macWindowPresented` (the window is
// visible, not minimized and the application not hidden). Both are always true or false here. An
// invisible probe behind the content finds the window.
Item {
    id: host
    objectName: "VelmoraMacAtmosphereHost"
    anchors.fill: parent

    default property alias content: holder.data
    readonly property alias contentItem: holder
    readonly property VelmoraMacAtmosphereWindowActivity activity: probe.activity

    VelmoraEnvironment.atmosphereActivityOverride: probe.activity.isActive
    VelmoraEnvironment.macWindowPresented: probe.activity.isPresented

    VelmoraMacAtmosphereWindowProbe {
        id: probe
        objectName: "VelmoraMacAtmosphereWindowProbe"
        anchors.centerIn: parent
        width: 0
        height: 0
    }

    Item {
        id: holder
        objectName: "VelmoraMacAtmosphereHostContent"
        anchors.fill: parent
    }
}
