import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// Any catalog surface as a widget of a size: the surface's own view (from the host's table of
// surface views where another library draws it),
// or the placeholder while no computer is connected behind the widget; one spoken summary for the
// whole. Every header inside takes the family's header size.
Item {
    id: host
    objectName: "homeWidgetSurface"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    property bool isConfigured: true
    readonly property alias viewModel: model
    readonly property alias view: view

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibilitySummary
    VelmoraEnvironment.widgetHeaderPointSize: model.headerPointSize

    VelmoraHomeWidgetSurfaceModel {
        id: model
        objectName: "homeWidgetSurfaceModel"
        publishedState: host.relayModel?.publishedState ?? null
        surfaceViews: host.VelmoraWidgetEnvironment.surfaceViews
        surfaceID: host.surfaceID
        family: host.family
        isConfigured: host.isConfigured
    }

    Binding {
        target: model
        property: "viewSummary"
        when: view.item !== null
        value: view.item?.Accessible.name ?? ""
    }

    Loader {
        id: view
        objectName: "homeWidgetSurfaceView"
        anchors.fill: parent
        active: model.showsView
        function reload() {
            setSource(model.viewURL, { "relayModel": host.relayModel, "surfaceID": host.surfaceID, "family": host.family })
        }
        Component.onCompleted: reload()
        Connections {
            target: model
            function onViewURLChanged() { view.reload() }
        }
    }

    VelmoraWidgetPadding {
        anchors.fill: parent
        visible: model.showsPlaceholder

        Column {
            objectName: "homeWidgetPlaceholder"
            anchors.fill: parent
            spacing: 10

            Image {
                objectName: "homeWidgetPlaceholder.Checklist"
                visible: model.placeholderShowsChecklist
                source: model.checklistSource
                width: model.checklistSize
                height: model.checklistSize
                sourceSize.width: model.checklistSize
                sourceSize.height: model.checklistSize
                Accessible.ignored: true
            }
            VelmoraHomeBeaconRing {
                objectName: "homeWidgetPlaceholder.Ring"
                visible: model.placeholderShowsRing
                diameter: model.placeholderRingDiameter
                dots: model.placeholderRingDots
            }
            Text {
                objectName: "homeWidgetPlaceholder.Title"
                width: parent.width
                text: model.placeholderTitle
                color: model.textColor
                font.family: model.fontFamily
                font.pixelSize: model.placeholderTitleSize
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                objectName: "homeWidgetPlaceholder.Detail"
                width: parent.width
                text: model.placeholderDetail
                color: model.secondaryColor
                font.family: model.fontFamily
                font.pixelSize: 11
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
