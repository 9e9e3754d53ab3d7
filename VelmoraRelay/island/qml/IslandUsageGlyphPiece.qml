import QtQuick
import Velmora.Island

// The compact leading usage glyph: lanes, day bars, the ration cells or a symbol in a 24-point
// square (scaled up in the orbit budget's 28-point frame); the runway stroke, the orbit rings and
// the month glyph are drawn by one painted item.
Item {
    id: glyphPiece

    property var piece

    width: piece.width
    height: piece.height
    Accessible.role: Accessible.Graphic
    Accessible.name: piece.accessibleName

    Item {
        width: 24
        height: 24
        anchors.centerIn: parent
        scale: glyphPiece.piece.glyphScale

        VelmoraCompactGlyphItem {
            objectName: "compactUsageDrawing"
            anchors.centerIn: parent
            width: glyphPiece.piece.drawingSide
            height: glyphPiece.piece.drawingSide
            drawing: glyphPiece.piece.drawing
        }
        Image {
            anchors.centerIn: parent
            visible: glyphPiece.piece.showsSymbol
            source: glyphPiece.piece.symbolURL
            sourceSize.width: 18
            sourceSize.height: 18
        }
        Repeater {
            model: glyphPiece.piece.lanes
            delegate: Rectangle {
                required property var modelData
                x: modelData.x
                y: modelData.y
                width: 22
                height: 6
                radius: 3
                color: glyphPiece.piece.trackColor
                Rectangle {
                    width: parent.modelData.fillWidth
                    height: 6
                    radius: 3
                    color: parent.modelData.color
                }
                Rectangle {
                    x: parent.modelData.markerX
                    width: 1
                    height: 6
                    color: glyphPiece.piece.markerColor
                }
            }
        }
        Repeater {
            model: glyphPiece.piece.dayBars
            delegate: Rectangle {
                required property var modelData
                x: modelData.x
                y: modelData.y
                width: 2
                height: 20
                radius: 1
                color: glyphPiece.piece.trackColor
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: 2
                    height: parent.modelData.fillHeight
                    radius: 1
                    color: parent.modelData.color
                }
            }
        }
        Repeater {
            model: glyphPiece.piece.rationCells
            delegate: Rectangle {
                required property var modelData
                x: modelData.x
                y: modelData.y
                width: 6
                height: 6
                radius: 1.5
                color: modelData.color
            }
        }
    }
}
