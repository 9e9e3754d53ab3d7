import QtQuick

// The provider's monogram in its accent colour on a small rounded square; spoken as the provider's
// name.
Rectangle {
    id: badge
    objectName: "islandProviderBadge"

    property string monogram
    property color accent
    property string providerName
    property color fill
    property color stroke

    width: 13
    height: 13
    radius: 4
    color: fill
    border.color: stroke
    border.width: 0.5
    Accessible.role: Accessible.StaticText
    Accessible.name: providerName

    Text {
        anchors.centerIn: parent
        text: badge.monogram
        color: badge.accent
        font.family: Qt.application.font.family
        font.pixelSize: 7
        font.bold: true
    }
}
