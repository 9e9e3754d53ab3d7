import QtQuick
import QtQuick.Controls
import Velmora.Board

// One shown field of a worktree card: its symbol and text (the facts field: its badges), at the
// size, weight and colour the card model gives it, inside a rounded border when it has one.
Item {
    id: value

    required property VelmoraBoardPageModel page
    required property var field
    readonly property real naturalWidth: value.page.cardFieldNaturalWidth(value.field, label.implicitWidth,
                                                                          factsFlow.implicitWidth)

    objectName: value.field.objectName
    implicitHeight: value.page.cardFieldHeight(value.field, label.height, symbolImage.height, factsFlow.height)
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        visible: value.field.showsBorder
        radius: 8
        color: value.page.cardBackground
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
        x: value.field.horizontalPadding + value.field.symbolWidth
        y: value.field.verticalPadding
        width: value.page.cardFieldLabelWidth(value.field, value.width, implicitWidth)
        text: value.field.text
        wrapMode: value.field.wraps ? Text.Wrap : Text.NoWrap
        maximumLineCount: value.field.maximumLineCount
        elide: Text.ElideRight
        font.family: value.field.isMonospaced ? value.page.monospaceFamily : Qt.application.font.family
        font.pixelSize: value.field.textSize
        font.weight: value.field.weight
        color: value.page.cardFieldTextColor(value.field.isPrimary)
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
            model: value.field.badges
            delegate: Rectangle {
                required property string modelData
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 4
                radius: height / 2
                color: value.page.cardBadgeFill()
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
