import QtQuick
import Velmora.Island

// One device column of the duo card: the drawn phone at 60 % with its caption, read as one
// element. The drawing: bezel, black screen, wallpaper with two hills and a sample card, the
// camera (a screen hole on the inner display, inside the island on the outer one), and the
// vertical Dynamic Island holding the two complications. Every size, place and colour is the
// device map's (VelmoraDuoIslandSettingsModel).
Column {
    id: column

    required property var device
    required property var style

    objectName: column.device.objectName
    spacing: 10
    Accessible.role: Accessible.Graphic
    Accessible.name: column.device.accessibleName

    Item {
        width: column.device.columnWidth
        height: column.device.columnHeight
        Accessible.ignored: true

        Item {
            id: phone
            anchors.centerIn: parent
            width: column.device.width
            height: column.device.height
            scale: column.device.scale

            Rectangle {
                objectName: "duoDeviceBezel"
                anchors.fill: parent
                radius: column.device.bezelRadius
                gradient: Gradient {
                    GradientStop { position: 0.0; color: column.device.bezelStops[0] }
                    GradientStop { position: 0.33; color: column.device.bezelStops[1] }
                    GradientStop { position: 0.66; color: column.device.bezelStops[2] }
                    GradientStop { position: 1.0; color: column.device.bezelStops[3] }
                }
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: column.device.screenInset
                radius: column.device.screenRadius
                color: column.device.screenColor
            }
            Rectangle {
                id: screen
                x: column.device.contentX
                y: column.device.contentY
                width: column.device.contentWidth
                height: column.device.contentHeight
                radius: column.device.clipRadius
                clip: true
                gradient: Gradient {
                    GradientStop { position: 0.0; color: column.device.wallpaperTop }
                    GradientStop { position: 1.0; color: column.device.wallpaperBottom }
                }

                Repeater {
                    model: column.device.hills
                    Rectangle {
                        required property var modelData
                        x: modelData.x
                        y: modelData.y
                        width: modelData.width
                        height: modelData.height
                        radius: modelData.height / 2
                        color: modelData.color
                    }
                }
                Column {
                    x: column.device.cardX
                    y: column.device.cardY
                    width: column.device.cardWidth
                    spacing: 12
                    Text {
                        text: column.device.cardTitle
                        color: column.device.foreground
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        width: parent.width
                    }
                    Rectangle {
                        width: parent.width
                        height: 95
                        radius: 17
                        color: column.device.cardFill
                        Column {
                            x: 14
                            y: 14
                            spacing: 8
                            Text {
                                text: column.device.cardHeading
                                color: column.device.foreground
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Repeater {
                                model: column.device.rows
                                Row {
                                    required property var modelData
                                    spacing: 7
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 5
                                        height: 5
                                        radius: 2.5
                                        color: modelData.dotColor
                                    }
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: modelData.barWidth
                                        height: 4
                                        radius: 2
                                        color: modelData.barColor
                                    }
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "duoDeviceScreenHole"
                    visible: column.device.showsScreenHole
                    x: column.device.holeX
                    y: column.device.holeY
                    width: 12
                    height: 12
                    radius: 6
                    color: column.device.holeColor
                    border.color: column.device.holeBorder
                    border.width: 0.5
                }
                Column {
                    objectName: "duoDeviceIsland"
                    x: column.device.islandX
                    y: column.device.islandY
                    width: column.device.islandWidth
                    height: column.device.islandHeight
                    spacing: 9

                    Item {
                        objectName: "duoDeviceIslandCamera"
                        visible: column.device.showsIslandCamera
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 23
                        height: 23
                        Rectangle { anchors.fill: parent; radius: 11.5; color: column.device.cameraColor }
                        Rectangle { anchors.fill: parent; anchors.margins: 7; radius: 4.5; color: column.device.lensColor }
                        Rectangle {
                            x: 12
                            y: 9
                            width: 3
                            height: 3
                            radius: 1.5
                            color: column.device.glintColor
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: column.device.time
                        color: column.device.foreground
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 27
                        height: 27
                        Rectangle {
                            objectName: "duoDeviceStatusRing"
                            anchors.fill: parent
                            anchors.margins: 1
                            radius: column.device.ringRadius
                            color: column.device.clearColor
                            border.color: column.device.ringColor
                            border.width: 2
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: 13
                            spacing: 3
                            Repeater {
                                model: 4
                                Rectangle { width: 2.5; height: 2.5; radius: 1.25; color: column.device.ringColor }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "duoDeviceComplicationPill"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: column.device.pillWidth
                        height: column.device.pillHeight
                        radius: column.device.pillWidth / 2
                        color: column.device.cameraColor
                        opacity: column.device.pillOpacity
                        IslandPiece { piece: column.device.pillLeft }
                        IslandPiece { piece: column.device.pillRight }
                    }
                    Item {
                        width: 1
                        height: column.device.chevronSpacer
                    }
                    Text {
                        objectName: "duoDeviceChevron"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 29
                        height: 29
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: column.device.chevron
                        color: column.device.chevronColor
                        font.pixelSize: 16
                        font.weight: Font.Medium
                    }
                }
            }
            Repeater {
                model: column.device.topButtons
                Rectangle {
                    required property var modelData
                    x: modelData.x
                    y: column.device.topButtonY
                    width: modelData.width
                    height: 2
                    radius: 1
                    color: column.device.buttonColor
                }
            }
            Rectangle {
                x: column.device.sideButtonX
                y: column.device.sideButtonY
                width: 2
                height: 40
                radius: 1
                color: column.device.sideButtonColor
            }
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: column.device.title
        color: column.style.headingColor
        font.pixelSize: column.style.captionSize
        Accessible.ignored: true
    }
}
