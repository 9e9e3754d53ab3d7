import QtQuick

// The widget canvas: its content framed to exactly the canvas size on black, clipped, with a
// white hairline; in a horizontal scroller when `scrollsHorizontally` (a canvas wider than its
// column scrolls rather than shrinks).
Item {
    id: canvas

    property real canvasWidth
    property real canvasHeight
    property real cornerRadius
    property color outline
    property color fill
    property color clearColor
    property bool scrollsHorizontally: true
    default property alias content: frame.data

    implicitWidth: canvas.canvasWidth
    implicitHeight: canvas.canvasHeight

    Flickable {
        objectName: "widgetCanvasScroller"
        width: canvas.width
        height: canvas.canvasHeight
        contentWidth: canvas.canvasWidth
        contentHeight: canvas.canvasHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: canvas.scrollsHorizontally
        clip: canvas.scrollsHorizontally

        Rectangle {
            objectName: "widgetCanvas"
            width: canvas.canvasWidth
            height: canvas.canvasHeight
            radius: canvas.cornerRadius
            color: canvas.fill
            clip: true

            Item {
                id: frame
                anchors.fill: parent
            }
        }
        Rectangle {
            width: canvas.canvasWidth
            height: canvas.canvasHeight
            radius: canvas.cornerRadius
            color: canvas.clearColor
            border.width: 1
            border.color: canvas.outline
        }
    }
}
