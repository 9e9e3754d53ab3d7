import QtQuick
import Velmora.Island

// One complication, designed for a 28-point band and scaled down to fit a lower one: the beacon
// ring with its counter, or the usage glyph with the share left and its percent sign.
Item {
    id: root

    property var wing
    property double scaleFactor: 1
    property string fontFamily

    objectName: root.wing.objectName
    width: content.width
    height: 28
    scale: root.scaleFactor
    Accessible.role: Accessible.StaticText
    Accessible.name: root.wing.accessibleName

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.wing.spacing

        VelmoraBeaconRingItem {
            objectName: root.wing.ringObjectName
            visible: root.wing.showsBeacons
            anchors.verticalCenter: parent.verticalCenter
            width: root.wing.ringSide
            height: root.wing.ringSide
            dots: root.wing.ring
            pulses: false
        }
        Text {
            objectName: root.wing.counterObjectName
            visible: root.wing.showsBeacons
            anchors.verticalCenter: parent.verticalCenter
            text: root.wing.counterText
            color: root.wing.counterColor
            font.family: root.fontFamily
            font.pixelSize: root.wing.counterPixelSize
            font.bold: true
        }
        IslandUsageGlyphPiece {
            objectName: root.wing.glyphObjectName
            visible: root.wing.showsUsage
            anchors.verticalCenter: parent.verticalCenter
            piece: root.wing.glyph
        }
        Row {
            visible: root.wing.showsUsage
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.wing.usageSpacing

            Text {
                id: usage
                objectName: root.wing.usageObjectName
                text: root.wing.usageText
                color: root.wing.usageColor
                font.family: root.fontFamily
                font.pixelSize: root.wing.usagePixelSize
                font.bold: true
            }
            Text {
                objectName: root.wing.percentObjectName
                anchors.baseline: usage.baseline
                text: root.wing.percentText
                color: root.wing.percentColor
                font.family: root.fontFamily
                font.pixelSize: root.wing.percentPixelSize
                font.bold: true
            }
        }
    }
}
