import QtQuick
import Velmora.Overview

// What a card carries over its content. While the page is customised: a drag that moves it to
// another place (measured in the card container's coordinates), the remove button just beyond its
// top-leading corner, the resize grip at its bottom-trailing corner when the surface has two or
// more sizes, and the keyboard (Left and Right move it, Plus and Minus resize it, Delete removes
// it). While browsing: a tap that opens the surface's widget settings, where it has any; a press
// on a control of the card's content (a task row's read-aloud button) stays that control's. The
// customisation's own items (the focus ring, the remove button and the grip) are built only while
// the card is editable.
Item {
    id: controls

    required property VelmoraOverviewPage page
    // The item whose coordinates the drags report (the card container).
    required property Item container
    required property int surfaceID
    required property bool editable
    required property string removeObjectName
    required property string removeLabel
    required property bool showsResizeHandle
    required property string resizeObjectName
    required property string resizeLabel
    required property string resizeToolTip
    required property string resizeValue
    required property bool isResizing
    required property bool opensSettings
    required property string settingsObjectName
    required property string moveEarlierName
    required property string moveLaterName
    // The card's content, whose controls keep their presses.
    property Item content: null
    // The pointer is down on the grip: the card's own drag stays out of it. The loader lets its
    // grip go before it says it is no longer ready: the grip itself is what counts.
    readonly property bool gripBusy: grip.item !== null && grip.item.busy

    activeFocusOnTab: editable
    Accessible.role: Accessible.Button
    Accessible.ignored: !editable
    Accessible.name: moveEarlierName
    Accessible.description: moveLaterName
    Keys.onPressed: (event) => { event.accepted = controls.page.cardKeyPressed(controls.surfaceID, event.key, event.modifiers) }

    Loader {
        anchors.fill: parent
        anchors.margins: -3
        active: controls.editable
        sourceComponent: VelmoraOverviewFocusRing {
            control: controls
            radius: 24
        }
    }

    DragHandler {
        id: drag
        objectName: "VelmoraOverviewCardDrag"
        enabled: controls.editable && !controls.gripBusy
        target: null
        dragThreshold: 8
        // A card drag moves the card, not the page: the scroll view does not take it over.
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onCentroidChanged: {
            if (!active)
                return
            const start = controls.container.mapFromItem(null, centroid.scenePressPosition)
            const now = controls.container.mapFromItem(null, centroid.scenePosition)
            controls.page.dragChanged(controls.surfaceID, start.x, start.y, now.x, now.y)
        }
        onActiveChanged: {
            if (!active)
                controls.page.dragEnded(controls.surfaceID)
        }
        onCanceled: controls.page.cancelGestures()
    }

    // Browsing: the whole card opens its widget settings.
    Item {
        id: settingsArea
        objectName: controls.settingsObjectName
        anchors.fill: parent
        visible: controls.opensSettings
        containmentMask: VelmoraCardTapMask {
            area: settingsArea
            content: controls.content
        }
        Accessible.role: Accessible.Button
        Accessible.name: controls.page.settingsActionName
        Accessible.description: controls.page.settingsHint
        Accessible.onPressAction: controls.page.openWidgetSettings(controls.surfaceID)

        TapHandler {
            onTapped: controls.page.openWidgetSettings(controls.surfaceID)
        }
    }

    Loader {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: -VelmoraOverviewChrome.cardRemoveOverhang
        anchors.topMargin: -VelmoraOverviewChrome.cardRemoveOverhang
        active: controls.editable
        sourceComponent: VelmoraOverviewRemoveButton {
            objectName: controls.removeObjectName
            label: controls.removeLabel
            hint: controls.page.removeHint
            onActivated: controls.page.setSurfaceVisible(controls.surfaceID, false)
        }
    }

    Loader {
        id: grip
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: -8
        anchors.bottomMargin: -8
        active: controls.editable && controls.showsResizeHandle
        sourceComponent: VelmoraOverviewResizeHandle {
            objectName: controls.resizeObjectName
            page: controls.page
            surfaceID: controls.surfaceID
            label: controls.resizeLabel
            toolTip: controls.resizeToolTip
            value: controls.resizeValue
            resizing: controls.isResizing
        }
    }
}
