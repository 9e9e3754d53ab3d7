import QtQuick
import Velmora.Board

// A symbol of the views' symbol table, drawn in one colour; nothing for a name without an icon.
Image {
    id: symbol

    property string name
    property color color
    property real size: 12

    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    source: VelmoraBoardSymbols.url(symbol.name, symbol.color)
    visible: VelmoraBoardSymbols.has(symbol.name)
    fillMode: Image.PreserveAspectFit
}
