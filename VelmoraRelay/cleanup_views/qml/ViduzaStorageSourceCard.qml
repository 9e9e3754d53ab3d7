import QtQuick
import Velmora.Cleanup

// One measured location: repository and name with the size, the path, its protections and, when
// the measurement stopped early, the partial-measurement line.
Rectangle {
    id: card

    required property ViduzaStorageOverviewModel storage
    required property var entry

    objectName: entry.objectName
    implicitHeight: details.implicitHeight + 32
    radius: 14
    color: card.storage.sourceFill

    ViduzaStorageSourceDetails {
        id: details
        x: 16
        y: 16
        width: card.width - 32
        storage: card.storage
        entry: card.entry
    }
}
