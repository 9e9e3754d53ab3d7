import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The header row of a widget: an optional symbol and a one-line bold title. Its size, frame and
// whether the symbol fits come from VelmoraWidgetHeaderLayout; the family size from the
// environment (VelmoraEnvironment.widgetHeaderPointSize) wins over the header's own size.
Item {
    id: header

    property string title
    property string symbol
    property real size: 11
    property color color: VelmoraSystemColors.white
    // The font size the header was made from; kept with the header, never drawn from.
    property var previousSize

    implicitWidth: layout.naturalWidth
    implicitHeight: layout.frameHeight
    height: layout.frameHeight
    clip: true

    VelmoraWidgetHeaderLayout {
        id: layout
        title: header.title
        symbol: header.symbol
        size: header.size
        familyPointSize: header.VelmoraEnvironment.widgetHeaderPointSize
        availableWidth: header.width
        color: header.color
    }

    Image {
        objectName: "widgetHeaderSymbol"
        visible: layout.showsSymbol
        source: layout.symbolSource
        x: 0
        y: layout.symbolY
        width: layout.symbolSide
        height: layout.symbolSide
        sourceSize.width: layout.symbolSide
        sourceSize.height: layout.symbolSide
        Accessible.ignored: true
    }

    Text {
        objectName: "widgetHeaderTitle"
        x: layout.titleX
        width: layout.titleWidth
        text: header.title
        color: header.color
        font.family: layout.fontFamily
        font.pixelSize: layout.titlePointSize
        font.bold: true
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
