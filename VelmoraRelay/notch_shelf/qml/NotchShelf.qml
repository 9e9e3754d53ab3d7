import QtQuick
import Velmora.Island
import Velmora.NotchShelf

// The shelf's bar: the black outline with a wing on each side of the notch. A tap inside the
// outline, the accessibility press and the shelf's action from the keyboard emit `tapped`.
Item {
    id: root
    objectName: "notchShelf"

    required property NotchShelfViewModel shelfModel
    signal tapped()

    width: root.shelfModel.shelfWidth
    height: root.shelfModel.shelfHeight

    NotchShelfOutlineItem {
        id: outline
        objectName: "notchShelfOutline"
        anchors.fill: parent
        fillColor: root.shelfModel.background
    }

    Row {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "notchShelfLeftWingFrame"
            width: root.shelfModel.leftWingWidth
            height: parent.height
            clip: true
            NotchShelfWing {
                anchors.left: parent.left
                anchors.leftMargin: root.shelfModel.wingPadding
                anchors.verticalCenter: parent.verticalCenter
                wing: root.shelfModel.leftWing
                scaleFactor: root.shelfModel.complicationScale
                fontFamily: root.shelfModel.fontFamily
            }
        }
        Item {
            objectName: "notchShelfGap"
            width: root.shelfModel.notchWidth
            height: parent.height
        }
        Item {
            objectName: "notchShelfRightWingFrame"
            width: root.shelfModel.rightWingWidth
            height: parent.height
            clip: true
            NotchShelfWing {
                anchors.right: parent.right
                anchors.rightMargin: root.shelfModel.wingPadding
                anchors.verticalCenter: parent.verticalCenter
                wing: root.shelfModel.rightWing
                scaleFactor: root.shelfModel.complicationScale
                fontFamily: root.shelfModel.fontFamily
            }
        }
    }

    MouseArea {
        objectName: "notchShelfTapArea"
        anchors.fill: parent
        containmentMask: outline
        onClicked: root.tapped()
    }

    Connections {
        target: root.shelfModel
        function onActionRequested() { root.tapped() }
    }

    activeFocusOnTab: root.shelfModel.offersAction
    Keys.onPressed: (event) => { event.accepted = root.shelfModel.actionKeyPressed(event.key, event.modifiers) }

    Accessible.role: Accessible.Button
    Accessible.name: root.shelfModel.accessibleName
    Accessible.description: root.shelfModel.accessibilityAction
    Accessible.onPressAction: root.tapped()
}
