import QtQuick

// A small progress mark: a dot that pulses while shown (and stops while hidden).
Rectangle {
    id: dot
    property color dotColor
    implicitWidth: 10
    implicitHeight: 10
    radius: 5
    color: dotColor
    SequentialAnimation on opacity {
        running: dot.visible
        loops: Animation.Infinite
        NumberAnimation { to: 0.3; duration: 500 }
        NumberAnimation { to: 1; duration: 500 }
    }
}
