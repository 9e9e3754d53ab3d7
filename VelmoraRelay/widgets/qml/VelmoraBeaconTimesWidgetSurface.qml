import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Widgets

// The beacon times widget: the ring of the six task beacons beside how long ago each task
// changed. Small and medium widgets pair the ring with the time grid, large and extra large ones
// with the task rows; every length comes from the view model's layout of the size.
Item {
    id: surface
    objectName: "beaconTimesWidget"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias viewModel: model

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibleName

    VelmoraGlanceWidgetModel {
        id: model
        publishedState: surface.relayModel?.publishedState ?? null
        surfaceID: surface.surfaceID
        family: surface.family
        width: surface.width
        height: surface.height
        margins: surface.VelmoraEnvironment.widgetMargins
        timelineActive: surface.visible && surface.Window.window !== null && surface.Window.window.visible
    }

    component Ring: VelmoraHomeBeaconRing {
        diameter: model.view.ringDiameter
        dots: model.view.dots
    }

    component TaskRows: VelmoraHomeTaskRows {
        visible: model.view.showsTaskRows
        relayModel: surface.relayModel
        maximumCount: model.view.maximumTaskRows
        rowStyle: model.view.rowStyle
    }

    Loader {
        anchors.fill: parent
        active: model.hasView
        sourceComponent: Item {
            // Small: the ring over the time grid, centred.
            VelmoraWidgetPadding {
                objectName: "beaconTimesSmall"
                anchors.fill: parent
                visible: model.view.isSmall
                Column {
                    anchors.centerIn: parent
                    spacing: model.view.spacing
                    Ring {
                        objectName: "beaconTimesRing"
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    VelmoraHomeTimeGrid {
                        anchors.horizontalCenter: parent.horizontalCenter
                        view: model.view
                        fontFamily: model.fontFamily
                    }
                }
            }

            // Medium: the ring and a grid 128 points wide, with flexible space around them.
            VelmoraWidgetPadding {
                objectName: "beaconTimesMedium"
                anchors.fill: parent
                visible: model.view.isMedium
                RowLayout {
                    anchors.fill: parent
                    spacing: model.view.spacing
                    Item { Layout.fillWidth: true }
                    Ring {
                        objectName: "beaconTimesRing"
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item { Layout.fillWidth: true }
                    VelmoraHomeTimeGrid {
                        Layout.alignment: Qt.AlignVCenter
                        Layout.preferredWidth: model.view.timeGridWidth
                        view: model.view
                        fontFamily: model.fontFamily
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            // Large: the ring over the task rows.
            VelmoraWidgetPadding {
                objectName: "beaconTimesLarge"
                anchors.fill: parent
                visible: model.view.isLarge
                Column {
                    anchors.centerIn: parent
                    spacing: model.view.spacing
                    Ring {
                        objectName: "beaconTimesRing"
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    TaskRows {
                        width: model.view.taskRowsWidth
                    }
                }
            }

            // Extra large: the ring in its frame beside the task rows, which keep to the trailing side.
            VelmoraWidgetPadding {
                objectName: "beaconTimesExtraLarge"
                anchors.fill: parent
                visible: model.view.isExtraLarge
                RowLayout {
                    anchors.fill: parent
                    spacing: model.view.spacing
                    Item {
                        Layout.preferredWidth: model.view.ringFrameWidth
                        Layout.fillHeight: true
                        Ring {
                            objectName: "beaconTimesRing"
                            anchors.centerIn: parent
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        TaskRows {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: model.view.taskRowsWidth
                        }
                    }
                }
            }
        }
    }
}
