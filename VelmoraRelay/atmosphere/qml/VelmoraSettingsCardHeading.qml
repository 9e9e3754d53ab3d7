import QtQuick

// The title of a settings card: the text as it is given (not looked up again), in the headline
// size, marked as a heading for assistive technologies.
Text {
    id: heading
    required property string title
    required property var style

    text: heading.title
    color: heading.style.text
    font.pixelSize: 15
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
    Accessible.role: Accessible.Heading
    Accessible.name: heading.title
}
