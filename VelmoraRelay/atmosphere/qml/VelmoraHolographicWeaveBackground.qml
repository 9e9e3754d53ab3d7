import QtQuick
import QtWebEngine
import Velmora.Model
import Velmora.Atmosphere

// The holographic weave: its page in a private web view, under a dark cover that lifts once the
// page has drawn the requested content. The view takes no pointer events and is hidden from
// accessibility; the surface decides what it loads and where it may go.
Item {
    id: root
    objectName: "VelmoraHolographicWeaveBackground"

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
        view: webView
    }

    WebEngineView {
        id: webView
        objectName: "VelmoraHolographicWeaveView"
        anchors.fill: parent
        enabled: false
        profile: surface.profile
        webChannel: surface.channel
        backgroundColor: surface.coverColor
        url: surface.pageUrl
        onNavigationRequested: (request) => {
            if (!surface.allowsNavigation(request.url))
                request.reject()
        }
        onLoadingChanged: (loading) => surface.handleLoading(loading.status)
    }

    Rectangle {
        objectName: "VelmoraHolographicWeaveCover"
        anchors.fill: parent
        color: surface.coverColor
        visible: surface.coverShown
    }

    Component.onDestruction: surface.dismantle()
}
