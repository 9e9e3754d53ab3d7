import QtQuick
import Velmora.Island

// The small beacon ring of the compact island.
VelmoraBeaconRingItem {
    objectName: "smallBeaconRing"

    property var piece

    width: piece.width
    height: piece.height
    dots: piece.dots
    pulseScale: piece.pulseScale
    pulses: piece.pulses
    pulseKey: piece.pulseKey
    Accessible.role: Accessible.Graphic
    Accessible.name: piece.accessibleName
}
