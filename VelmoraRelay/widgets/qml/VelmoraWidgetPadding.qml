import QtQuick
import Velmora.ViewKit

// Pads its content on every edge by the widget margins in effect (VelmoraEnvironment.widgetMargins,
// 16 points unless a view above sets others). Leading and trailing follow the layout direction.
Item {
    id: padding

    default property alias content: inner.data

    Item {
        id: inner
        objectName: "widgetPaddingContent"
        anchors.fill: parent
        anchors.topMargin: padding.VelmoraEnvironment.widgetMargins.top
        anchors.bottomMargin: padding.VelmoraEnvironment.widgetMargins.bottom
        anchors.leftMargin: padding.VelmoraEnvironment.widgetMargins.leading
        anchors.rightMargin: padding.VelmoraEnvironment.widgetMargins.trailing
    }
}
