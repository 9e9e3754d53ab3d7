import QtQuick
import Velmora.Widgets

// The canonical summary of a surface: the surface's dedicated widget view, filling the widget,
// and that view's spoken summary.
Item {
    id: summary
    objectName: "canonicalWidgetSummary"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias viewModel: model
    readonly property alias content: content

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibleName

    VelmoraCanonicalWidgetSummaryModel {
        id: model
        surfaceID: summary.surfaceID
        surfaceViews: summary.VelmoraWidgetEnvironment.surfaceViews
    }

    Binding {
        target: model
        property: "contentSummary"
        when: content.item !== null
        value: content.item?.Accessible.name ?? ""
    }

    // The view follows the widget's size and relay model after it is made.
    Binding {
        target: content.item
        property: "family"
        when: content.item !== null
        value: summary.family
    }
    Binding {
        target: content.item
        property: "relayModel"
        when: content.item !== null
        value: summary.relayModel
    }

    Loader {
        id: content
        objectName: "canonicalWidgetSummaryContent"
        anchors.fill: parent
        active: model.hasContent
        function reload() {
            setSource(model.contentURL, { "relayModel": summary.relayModel, "surfaceID": summary.surfaceID,
                                          "family": summary.family })
        }
        Component.onCompleted: reload()
        Connections {
            target: model
            function onContentURLChanged() { content.reload() }
        }
    }
}
