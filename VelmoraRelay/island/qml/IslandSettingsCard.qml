import QtQuick

// A titled card of the island settings: the heading (shown as given) above the card's content,
// 16 apart, padded 24 on every side on a rounded panel.
Rectangle {
    id: card

    required property var style
    property string title
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 2 * card.style.padding
    radius: card.style.radius
    color: card.style.fill
    border.color: card.style.border
    border.width: 1

    Column {
        id: column
        x: card.style.padding
        y: card.style.padding
        width: card.width - 2 * card.style.padding
        spacing: card.style.spacing

        Text {
            text: card.title
            color: card.style.titleColor
            font.pixelSize: card.style.titleSize
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }
        Column {
            id: body
            width: parent.width
            spacing: card.style.spacing
        }
    }
}
