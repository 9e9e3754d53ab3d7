import QtQuick

// The phone's camera housing drawn at the top of the expanded island: a dark pill and a lens.
Row {
    id: cluster
    objectName: "islandSensorCluster"

    property var content

    spacing: content.sensorSpacing
    Accessible.ignored: true

    Rectangle {
        width: cluster.content.pillWidth
        height: cluster.content.pillHeight
        radius: cluster.content.pillRadius
        color: cluster.content.pillColor
        border.color: cluster.content.pillStroke
        border.width: 0.5
    }
    Rectangle {
        width: cluster.content.lensSide
        height: cluster.content.lensSide
        radius: cluster.content.lensRadius
        border.color: cluster.content.lensStroke
        border.width: 0.5
        gradient: Gradient {
            GradientStop { position: 0; color: cluster.content.lensInner }
            GradientStop { position: 1; color: cluster.content.lensOuter }
        }
    }
}
