import QtQuick

// The six task beacons on their ring, never animated: each dot in its slot's phase colour over a
// soft disc of its shadow, the faint ones without. Positions and colours come from the view model
// (`dots` of a VelmoraGlanceWidgetModel); the ring always holds six dots.
Item {
    id: ring
    objectName: "homeBeaconRing"

    property real diameter: 0
    property var dots: []

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.ignored: true

    Repeater {
        model: ring.dots
        delegate: Item {
            id: slot
            required property var modelData
            required property int index
            objectName: modelData.objectName

            Rectangle {
                objectName: "beaconHalo"
                visible: !slot.modelData.faint
                x: slot.modelData.haloX
                y: slot.modelData.haloY
                width: slot.modelData.haloDiameter
                height: width
                radius: width / 2
                color: slot.modelData.haloColor
            }
            Rectangle {
                objectName: "beaconDotFill"
                x: slot.modelData.x
                y: slot.modelData.y
                width: slot.modelData.diameter
                height: width
                radius: width / 2
                color: slot.modelData.color
            }
        }
    }
}
