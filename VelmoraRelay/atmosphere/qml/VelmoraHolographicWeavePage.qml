import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere

// The holographic weave's page in a private web view of this process (VelmoraHolographicWeaveView.qml,
// loaded with the surface's web engine), under a dark cover that lifts once the page has drawn the
// requested content. The view takes no pointer events and is hidden from accessibility; the
// surface decides what it loads and where it may go. The live background shows it directly; the
// preview helper (weave_preview/) shows it frozen to draw the picker's still pictures.
Item {
    id: root
    objectName: "VelmoraHolographicWeavePage"

    // The still rendering (thumbnails); read when the background is made.
    property bool frozen: false
    property bool showsContent: false
    readonly property VelmoraHolographicWeaveSurface surface: surface

    Accessible.ignored: true

    VelmoraHolographicWeaveSurface {
        id: surface
        frozen: root.frozen
        showsContent: root.showsContent
        activityOverride: root.VelmoraEnvironment.atmosphereActivityOverride
        view: webViewLoader.item
    }

    Loader {
        id: webViewLoader
        anchors.fill: parent
        active: surface.hasWebView
        Component.onCompleted: setSource("VelmoraHolographicWeaveView.qml", { "surface": surface })
    }

    Rectangle {
        objectName: "VelmoraHolographicWeaveCover"
        anchors.fill: parent
        color: surface.coverColor
        visible: surface.coverShown
    }

    Component.onDestruction: surface.dismantle()
}
