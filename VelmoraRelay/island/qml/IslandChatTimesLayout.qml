import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The Recent Tasks surface inside the island: the dashboard entry's medium home widget without
// widget margins, 108 points high.
Item {
    id: layout
    objectName: "islandChatTimesLayout"

    property var content
    property QtObject relayModel

    implicitHeight: content.height

    VelmoraHomeWidgetSurface {
        anchors.fill: parent
        relayModel: layout.relayModel
        surfaceID: layout.content.surfaceID
        family: layout.content.family
        VelmoraEnvironment.widgetMargins: layout.content.margins
    }
}
