import QtQuick
import QtQuick.Controls
import Velmora.Overview

// The grip over a card's bottom-trailing corner. Dragging it previews the span the drag reaches
// and commits it on release; a click grows the card one size; the accessibility increase and
// decrease actions (and Plus and Minus) grow and shrink it. The page turns all of it into its
// resize session and the saved layout.
Item {
    id: handle

    required property VelmoraOverviewPage page
    required property int surfaceID
    required property string label
    required property string toolTip
    required property string value
    // The page says the grip is being dragged.
    property bool resizing: false
    // The pointer is down on the grip: the card's own drag stays out of it.
    readonly property bool busy: tap.pressed || drag.active

    width: 44
    height: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: handle.page.resizeHint
    Accessible.onPressAction: handle.page.resizeClicked(handle.surfaceID)
    Accessible.onIncreaseAction: handle.page.resizeAdjusted(handle.surfaceID, true)
    Accessible.onDecreaseAction: handle.page.resizeAdjusted(handle.surfaceID, false)
    Keys.onPressed: (event) => { event.accepted = handle.page.cardKeyPressed(handle.surfaceID, event.key, event.modifiers) }
    ToolTip.visible: hover.hovered && !drag.active
    ToolTip.text: toolTip
    ToolTip.delay: 600

    VelmoraOverviewResizeCornerArc {
        objectName: "VelmoraOverviewResizeChrome"
        anchors.fill: parent
        scale: VelmoraOverviewChrome.hoverScale(hover.hovered || handle.resizing)

        Behavior on scale {
            enabled: handle.page.animationsEnabled
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
    }
    VelmoraOverviewFocusRing {
        control: handle
        radius: 22
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        id: tap
        onTapped: handle.page.resizeClicked(handle.surfaceID)
    }
    DragHandler {
        id: drag
        objectName: "VelmoraOverviewResizeDrag"
        target: null
        dragThreshold: 4
        // Nothing takes the pointer from the grip while it drags.
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        // Scene positions: the grip itself moves with the card it resizes.
        property point pressed
        property point last
        onCentroidChanged: {
            if (!active)
                return
            pressed = centroid.scenePressPosition
            last = centroid.scenePosition
            handle.page.resizeDragChanged(handle.surfaceID, pressed.x, pressed.y, last.x, last.y)
        }
        onActiveChanged: {
            if (!active)
                handle.page.resizeDragEnded(handle.surfaceID, pressed.x, pressed.y, last.x, last.y)
        }
        onCanceled: handle.page.cancelGestures()
    }
}
