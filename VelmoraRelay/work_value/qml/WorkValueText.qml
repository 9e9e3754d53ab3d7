import QtQuick

// One line (or a few) of the work value views, drawn as its view model's map gives it: text,
// size, the smallest size it may shrink to, and colour (every line of the view model has all four).
Text {
    property var content: ({})
    property int weight: Font.Normal

    text: content.text
    color: content.color
    font.pixelSize: content.size
    font.weight: weight
    minimumPixelSize: content.minimumSize
    fontSizeMode: Text.HorizontalFit
    elide: Text.ElideRight
    maximumLineCount: 1
}
