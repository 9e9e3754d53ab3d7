import QtQuick
import QtQuick.Controls
import Velmora.Board

// One shown field of a worktree card: its symbol and text (the facts field: its badges), at the
// size, weight and colour the card model gives it, inside a rounded border when it has one.
Item {
    id: value

    required property VelmoraBoardPageModel page
    required property var field
    // False: the field keeps its natural width on one line.
    property bool fillsWidth: true

    readonly property real symbolWidth: value.field.hasSymbol ? value.field.textSize + 4 : 0
    readonly property real naturalWidth: value.field.isFacts
                                         ? factsFlow.implicitWidth + 2 * value.field.horizontalPadding
                                         : symbolWidth + label.implicitWidth + 2 * value.field.horizontalPadding

    objectName: value.field.objectName
    implicitHeight: (value.field.isFacts ? factsFlow.height : Math.max(label.height, symbolImage.height))
                    + 2 * value.field.verticalPadding
    implicitWidth: value.fillsWidth ? 0 : value.naturalWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        visible: value.field.showsBorder
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: value.page.cardStroke
    }
    ToolTip.text: value.field.tooltip
    ToolTip.visible: hover.hovered && value.field.tooltip !== ""
    ToolTip.delay: 600

    VelmoraBoardSymbol {
        id: symbolImage
        x: value.field.horizontalPadding
        y: value.field.verticalPadding + 1
        name: value.field.symbol
        color: value.page.secondaryTextColor
        size: value.field.textSize
    }
    Text {
        id: label
        objectName: value.field.valueObjectName
        visible: !value.field.isFacts
        x: value.field.horizontalPadding + value.symbolWidth
        y: value.field.verticalPadding
        width: value.field.wraps ? value.width - x - value.field.horizontalPadding : implicitWidth
        text: value.field.text
        wrapMode: value.field.wraps ? Text.Wrap : Text.NoWrap
        maximumLineCount: value.field.maximumLineCount
        elide: Text.ElideRight
        font.family: value.field.isMonospaced ? value.page.monospaceFamily : Qt.application.font.family
        font.pixelSize: value.field.textSize
        font.weight: value.field.weight
        color: value.field.isPrimary ? value.page.primaryTextColor : value.page.secondaryTextColor
        Accessible.name: value.field.accessibilityLabel
    }
    Flow {
        id: factsFlow
        visible: value.field.isFacts
        x: value.field.horizontalPadding
        y: value.field.verticalPadding
        width: value.width - 2 * value.field.horizontalPadding
        spacing: 4
        Repeater {
            model: value.field.isFacts ? value.field.badges : []
            delegate: Rectangle {
                required property string modelData
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(value.page.attentionColor.r, value.page.attentionColor.g,
                               value.page.attentionColor.b, 0.14)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.family: Qt.application.font.family
                    font.pixelSize: value.field.textSize
                    font.weight: value.field.weight
                    color: value.page.attentionColor
                }
            }
        }
    }
    HoverHandler {
        id: hover
    }
}
