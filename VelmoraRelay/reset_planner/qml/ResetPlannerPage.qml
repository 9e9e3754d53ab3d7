import QtQuick
import Velmora.ResetPlanner

// One page view of the planner: the page in a web view (ResetPlannerWebView.qml) that draws no
// background of its own, loaded once when the view is made; without a document the unavailable
// placeholder (dialog) or nothing.
Item {
    id: root

    property VelmoraResetPlannerSession session
    property bool sidebar
    property bool showsPlaceholder
    readonly property alias model: pageModel

    VelmoraResetPlannerPageModel {
        id: pageModel
        session: root.session
        sidebar: root.sidebar
    }

    Loader {
        objectName: "ResetPlannerWebView"
        anchors.fill: parent
        active: pageModel.available
        Component.onCompleted: setSource("ResetPlannerWebView.qml", { "pageModel": pageModel })
    }

    Loader {
        objectName: "ResetPlannerUnavailable"
        anchors.centerIn: parent
        active: root.showsPlaceholder && !pageModel.available
        // An unloaded Loader keeps the size of what it held: it is hidden with it.
        visible: active
        sourceComponent: Column {
            spacing: 10
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
                sourceSize: Qt.size(80, 80)
                source: pageModel.unavailableSymbol
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: pageModel.unavailableTitle
                color: pageModel.placeholderColor
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
        }
    }
}
