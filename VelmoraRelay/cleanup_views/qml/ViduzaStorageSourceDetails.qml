import QtQuick
import QtQuick.Layouts
import Velmora.Cleanup
import Velmora.ViewKit
// The lines of one measured location (inside a source card or a group's row).
Column {
    id: details

    required property ViduzaStorageOverviewModel storage
    required property var entry

    spacing: 5
    RowLayout {
        width: details.width
        Text {
            objectName: details.entry.headlineObjectName
            Layout.fillWidth: true
            text: details.entry.headline
            elide: Text.ElideRight
            font.family: Qt.application.font.family
            font.pixelSize: details.storage.headlineSize
            font.weight: Font.DemiBold
            color: details.storage.primaryTextColor
        }
        Text {
            id: size
            objectName: details.entry.sizeObjectName
            text: details.entry.sizeText
            font.family: Qt.application.font.family
            font.pixelSize: details.storage.headlineSize
            color: details.storage.primaryTextColor
        }
    }
    TextEdit {
        objectName: details.entry.pathObjectName
        width: details.width
        text: details.entry.path
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.family: Qt.application.font.family
        font.pixelSize: details.storage.captionSize
        color: details.storage.secondaryTextColor
    }
    // The warnings on plates: the card is translucent over the atmosphere, on which their orange
    // would not read.
    VelmoraMessageBacking {
        visible: details.entry.showsProtections
        width: details.width
        Text {
            objectName: details.entry.protectionsObjectName
            Layout.fillWidth: true
            text: details.entry.protections
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: details.storage.captionSize
            font.weight: Font.DemiBold
            color: details.storage.warningColor
        }
    }
    VelmoraMessageBacking {
        visible: details.entry.showsPartial
        width: details.width
        Text {
            objectName: details.entry.partialObjectName
            Layout.fillWidth: true
            text: details.storage.partialText
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: details.storage.captionSize
            color: details.storage.warningColor
        }
    }
}
