import QtQuick
import QtQuick.Templates as T
import Velmora.Board

// A push button of a card: the button template (focus, press, hover, what it says to assistive
// technology) with its panel and label drawn by one face in the colours of the page's button look.
T.Button {
    id: control

    required property VelmoraBoardButtonLook look

    Accessible.name: text
    implicitWidth: implicitBackgroundWidth
    implicitHeight: implicitBackgroundHeight

    background: VelmoraBoardButtonFace {
        look: control.look
        text: control.text
        font: control.font
        down: control.down
        hovered: control.hovered
        visualFocus: control.visualFocus
    }
}
