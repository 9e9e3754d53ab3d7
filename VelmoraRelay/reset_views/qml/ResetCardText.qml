import QtQuick

// One text of a reset card's content where the card's layout puts it: its rectangle, font size,
// line count and line height come from the view model's "layout" entry, with an optional symbol
// before the first line. Tapping it emits `tapped` (the links).
Item {
    id: block

    // The layout entry: {visible, x, y, width, height, textX, textWidth, symbolX, symbolY,
    // symbolSide, showsSymbol, pointSize, lines, lineHeight}.
    property var laid
    property string text
    property color color
    property int weight: Font.Normal
    property url symbolSource
    property alias linkEnabled: tap.enabled

    signal tapped()

    objectName: laid.objectName
    visible: laid.visible
    x: laid.x
    y: laid.y
    width: laid.width
    height: laid.height

    Image {
        objectName: block.laid.symbolObjectName
        visible: block.laid.showsSymbol
        x: block.laid.symbolX
        y: block.laid.symbolY
        width: block.laid.symbolSide
        height: block.laid.symbolSide
        sourceSize.width: block.laid.symbolSide
        sourceSize.height: block.laid.symbolSide
        source: block.symbolSource
        Accessible.ignored: true
    }

    Text {
        objectName: block.laid.textObjectName
        x: block.laid.textX
        width: block.laid.textWidth
        height: block.laid.height
        text: block.text
        color: block.color
        font.pixelSize: block.laid.pointSize
        font.weight: block.weight
        lineHeightMode: Text.FixedHeight
        lineHeight: block.laid.lineHeight
        wrapMode: Text.Wrap
        maximumLineCount: block.laid.lines
        elide: Text.ElideRight
        clip: true
    }

    TapHandler {
        id: tap
        enabled: false
        onTapped: block.tapped()
    }
}
