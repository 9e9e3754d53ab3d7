import QtQuick
import Velmora.Island

// The large beacon ring of the given map (the expanded header, the beacon glyph, beacon times).
VelmoraBeaconRingItem {
    objectName: "largeBeaconRing"

    property var ring

    implicitWidth: ring.diameter
    implicitHeight: ring.diameter
    width: ring.diameter
    height: ring.diameter
    dots: ring.dots
    pulseScale: ring.pulseScale
    pulses: ring.pulses
    pulseKey: ring.pulseKey
    Accessible.role: Accessible.Graphic
    Accessible.name: ring.accessibleName
}
