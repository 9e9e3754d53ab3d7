import QtQuick
import QtQuick.Layouts
import Velmora.App

// Describes the remote computer the window shows: a status line with a dot (green while the
// snapshot is fresh), the time the snapshot was observed and the monitor's message.
ColumnLayout {
    id: header
    property var model
    objectName: "VelmoraRemoteComputerHeader"
    spacing: 6
    Accessible.role: Accessible.Grouping

    RowLayout {
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 12
        spacing: 5
        Rectangle {
            objectName: "VelmoraRemoteComputerHeader.Dot"
            property bool fresh: header.model.remoteIsFresh
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6
            radius: 3
            color: VelmoraMainWindowStyle.freshnessColor(fresh)
        }
        Text {
            objectName: "VelmoraRemoteComputerHeader.Status"
            text: header.model.remoteStatusText
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 10
        }
    }
    Text {
        objectName: "VelmoraRemoteComputerHeader.ObservedAt"
        visible: header.model.showsObservedAt
        Layout.leftMargin: 14
        text: header.model.observedAtText
        color: VelmoraMainWindowStyle.secondaryText
        font.pixelSize: 10
    }
    Text {
        objectName: "VelmoraRemoteComputerHeader.Message"
        visible: header.model.showsRemoteMessage
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.fillWidth: true
        text: header.model.remoteMessage
        color: VelmoraMainWindowStyle.secondaryText
        font.pixelSize: 10
        wrapMode: Text.Wrap
    }
    Item { Layout.preferredHeight: 6 }
}
