import QtQuick

// One line (or a few) of the work value views, drawn as its view model's map gives it: text,
// size, the smallest size it may shrink to, colour and whether it is cut at its end (every line of
// the view model has all five).
Text {
    property var content: ({})
    property int weight: Font.Normal
    // Its rule lets it be cut at its end where even its smallest size is too wide.
    readonly property bool cutsAtEnd: content.cutsAtEnd

    text: content.text
    color: content.color
    font.pixelSize: content.size
    font.weight: weight
    minimumPixelSize: content.minimumSize
    fontSizeMode: Text.HorizontalFit
    elide: Text.ElideRight
    maximumLineCount: 1
}
