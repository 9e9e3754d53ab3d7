import QtQuick
import QtQuick.Layouts
import Velmora.UsageViews

// The usage surface of one catalog surface: the header, the kind's own view (or the unavailable
// view) and the staleness note, stacked top to bottom. Every text, colour and number comes from
// its view model; the host sets the three inputs and fills it into its own frame.
Item {
    id: surface
    objectName: "usageSurface"

    // The coordinator whose displayed content state is drawn.
    property QtObject relayModel
    // A VelmoraSurfaceID value.
    property int surfaceID: -1
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    property int family: 0
    // "lockScreen" or "dynamicIsland" for those hosts; empty for a home widget.
    property string placement
    readonly property alias viewModel: model

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibilitySummary

    CodexUsageSurfaceViewModel {
        id: model
        objectName: "usageSurfaceModel"
        publishedState: surface.relayModel?.publishedState ?? null
        surfaceID: surface.surfaceID
        family: surface.family
        placement: surface.placement
        naturalHeight: column.implicitHeight
        timelineActive: surface.visible && surface.Window.window !== null && surface.Window.window.visible
    }

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: model.stackSpacing
        visible: model.hasSurface

        CodexUsageHeader {
            objectName: "usageHeader"
            Layout.fillWidth: true
            visible: model.header.visible
            content: model.header
            fontFamily: model.fontFamily
            styles: model.styles
        }

        // The kind's view, made anew only when the view to show changes.
        Loader {
            id: content
            objectName: "usageContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            function reload() { setSource(model.contentSource, { "viewModel": model }) }
            Component.onCompleted: reload()
            Connections {
                target: model
                function onContentSourceChanged() { content.reload() }
            }
        }

        Text {
            objectName: "Usage.LastKnown"
            Layout.fillWidth: true
            visible: model.showsStalenessNote
            text: model.stalenessText
            color: model.styles.staleness
            font.family: model.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
