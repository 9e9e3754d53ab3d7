import QtQuick

// The title line at the top of a page: the title as given (already in the chosen language), large
// and bold, across the full width, marked as a heading.
Text {
    id: header

    property string title
    property string identifier
    property color textColor

    objectName: header.identifier
    text: header.title
    color: header.textColor
    font.pixelSize: 34
    font.bold: true
    wrapMode: Text.Wrap
    Accessible.role: Accessible.Heading
    Accessible.name: header.title
}
