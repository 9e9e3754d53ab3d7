import QtQuick
import Velmora.Board

// A push button of a card: one item that draws its panel and label in the colours of the page's
// button look and handles the pointer and keyboard itself; said as a button named by its text.
VelmoraBoardButton {
    id: control

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: control.click()
}
