import QtQuick
import QtWebEngine
import Velmora.ResetPlanner

// The planner page's web view, the one file of the planner that imports the web engine: loaded only
// when a page is shown, so the engine's QML plugin and libraries stay out of a program that shows
// none. It draws no background of its own and goes nowhere but its document.
WebEngineView {
    required property VelmoraResetPlannerPageModel pageModel

    profile: pageModel.profile
    backgroundColor: pageModel.backgroundColor
    url: pageModel.url
    onNavigationRequested: (request) => {
        if (!pageModel.allowsNavigation(request.url))
            request.reject()
    }
}
