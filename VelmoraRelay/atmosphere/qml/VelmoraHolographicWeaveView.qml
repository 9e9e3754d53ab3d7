import QtQuick
import QtWebEngine
import Velmora.Atmosphere

// The weave's web view, the one file of the background that imports the web engine: loaded only
// when a weave is shown, so the engine's QML plugin and libraries stay out of a program that shows
// none. The surface decides what it loads and where it may go.
WebEngineView {
    id: webView
    objectName: "VelmoraHolographicWeaveView"

    required property VelmoraHolographicWeaveSurface surface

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
