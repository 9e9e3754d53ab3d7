import QtQuick

// One line (or a few) of the work value views, drawn as its view model's map gives it: text,
// size, the smallest size it may shrink to, and colour.
Text {
    property var content: ({})
    property int weight: Font.Normal

    text: content.text !== undefined ? content.text : ""
    color: content.color !== undefined ? content.color : "white"
    font.pixelSize: content.size !== undefined ? content.size : 12
    font.weight: weight
    minimumPixelSize: content.minimumSize !== undefined ? content.minimumSize : 1
    fontSizeMode: Text.HorizontalFit
    elide: Text.ElideRight
    maximumLineCount: 1
}
