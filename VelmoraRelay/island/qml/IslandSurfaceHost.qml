import QtQuick

// What the expanded island or the lock screen shows for a variant: the surface's view from the map,
// loaded again only when the view changes. `contentHeight` is the loaded view's own height.
Loader {
    id: host

    property var content
    property QtObject relayModel

    readonly property url surfaceSource: host.content.source
    readonly property real contentHeight: host.item === null ? 0 : host.item.implicitHeight

    function reload() { setSource(surfaceSource, { "content": host.content, "relayModel": host.relayModel }) }
    onSurfaceSourceChanged: reload()
    Component.onCompleted: reload()

    Binding {
        when: host.item !== null
        target: host.item
        property: "content"
        value: host.content
    }
    Binding {
        when: host.item !== null
        target: host.item
        property: "relayModel"
        value: host.relayModel
    }
}
