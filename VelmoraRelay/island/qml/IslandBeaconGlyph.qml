import QtQuick

// The beacon surface in the island: the large ring centred in its frame, pulsing on new content.
Item {
    id: glyph
    objectName: "islandBeaconGlyph"

    property var content
    property QtObject relayModel

    implicitHeight: content.height

    IslandLargeRing {
        anchors.centerIn: parent
        ring: glyph.content.ring
    }
}
