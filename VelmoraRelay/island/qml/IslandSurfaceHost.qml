import QtQuick

// What the expanded island or the lock screen shows for a variant: the surface's view from the
// map. A new map of the same surface goes to the loaded view; a map of another surface loads that
// surface's view with it. `contentHeight` is the loaded view's own height (none while nothing is loaded).
Loader {
    id: host

    property var content
    property QtObject relayModel
    property string loadedSource

    readonly property real contentHeight: host.implicitHeight

    function sync() {
        const source = host.content.source.toString()
        if (source !== host.loadedSource) {
            host.loadedSource = source
            setSource(source, { "content": host.content, "relayModel": host.relayModel })
        } else if (host.item !== null) {
            host.item.content = host.content
        }
    }
    onContentChanged: sync()
    Component.onCompleted: sync()

    Binding {
        when: host.item !== null
        target: host.item
        property: "relayModel"
        value: host.relayModel
    }
}
