import QtQuick
import Velmora.Widgets

// One placed desktop widget: the shared home widget surface of its catalog surface and size on
// the widget's black background. The view model chooses the surface, the size and the state.
Rectangle {
    id: root
    objectName: "macWidgetEntryView"

    required property QtObject viewModel
    // The views of the surfaces the widgets library does not draw itself.
    required property VelmoraSurfaceViews surfaceViews

    VelmoraWidgetEnvironment.surfaceViews: surfaceViews

    color: viewModel.backgroundColor
    Accessible.role: Accessible.Button
    Accessible.name: surface.Accessible.name

    VelmoraHomeWidgetSurface {
        id: surface
        objectName: "macWidgetSurface"
        anchors.fill: parent
        relayModel: root.viewModel.contentSource
        surfaceID: root.viewModel.surfaceID
        family: root.viewModel.family
        isConfigured: root.viewModel.isConfigured
    }
}
