import QtQuick

// The name above one island presentation: caption size, bold, a heading for assistive technology.
Text {
    font.pixelSize: 12
    font.bold: true
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
