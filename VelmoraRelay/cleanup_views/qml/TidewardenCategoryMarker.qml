import QtQuick
import Velmora.Board

// The round marker of a worktree's category: a symbol over an optional filled circle, 16 points.
Item {
    id: marker

    required property var row

    width: 16
    height: 16
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: marker.row.markerCircleColor
    }
    VelmoraBoardSymbol {
        anchors.centerIn: parent
        name: marker.row.markerSymbol
        color: marker.row.markerSymbolColor
        size: marker.row.markerSymbolSize
    }
}
