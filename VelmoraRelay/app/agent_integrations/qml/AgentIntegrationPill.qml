import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App
import Velmora.ViewKit

// The wide toggle pill of one agent integration: the capsule itself switches the item on and off
// and shows its state (dot, spinner or green check); the action line and message sit below it.
ColumnLayout {
    id: pill
    property var item: ({})
    signal toggled(bool on)
    signal actionTriggered()
    signal optionChosen(string action)

    objectName: item.pillObjectName
    spacing: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: item.title

    Button {
        id: capsule
        objectName: pill.item.pillToggleObjectName
        Layout.fillWidth: true
        Layout.minimumHeight: 74
        enabled: pill.item.toggleEnabled
        checkable: false
        Accessible.role: Accessible.CheckBox
        Accessible.name: pill.item.toggleLabel
        Accessible.checked: pill.item.enabled
        Accessible.description: pill.item.toggleValue
        leftPadding: 18
        rightPadding: 18
        topPadding: 13
        bottomPadding: 13
        onClicked: pill.toggled(!pill.item.enabled)

        // The press: the capsule drops and shrinks a little and its shadow tightens, easing out
        // unless motion is reduced.
        AgentProviderPillPressStyle {
            id: press
            pressed: capsule.down
            reduceMotion: capsule.VelmoraEnvironment.reduceMotion
        }
        // Whether the press is still easing in or out.
        readonly property bool pressAnimating: pressAnimation.running
        property real pressOffset: press.offsetY
        property real shadowOpacity: press.shadowOpacity
        property real shadowRadius: press.shadowRadius
        property real shadowOffset: press.shadowOffsetY
        Behavior on pressOffset { enabled: press.animationDuration > 0; NumberAnimation { duration: press.animationDuration; easing.type: Easing.OutQuad } }
        Behavior on shadowOpacity { enabled: press.animationDuration > 0; NumberAnimation { duration: press.animationDuration; easing.type: Easing.OutQuad } }
        Behavior on shadowRadius { enabled: press.animationDuration > 0; NumberAnimation { duration: press.animationDuration; easing.type: Easing.OutQuad } }
        Behavior on shadowOffset { enabled: press.animationDuration > 0; NumberAnimation { duration: press.animationDuration; easing.type: Easing.OutQuad } }
        transform: Translate { y: capsule.pressOffset }
        scale: press.scale
        Behavior on scale {
            enabled: press.animationDuration > 0
            NumberAnimation {
                id: pressAnimation
                duration: press.animationDuration
                easing.type: Easing.OutQuad
            }
        }

        background: Item {
            // A soft black shadow under the capsule: a few widening capsules that fade out
            // over the shadow's radius.
            Item {
                objectName: pill.item.pillShadowObjectName
                property real strength: capsule.shadowOpacity
                anchors.fill: parent
                anchors.topMargin: capsule.shadowOffset
                anchors.bottomMargin: -capsule.shadowOffset
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        anchors.fill: parent
                        anchors.margins: -press.shadowRingSpread(capsule.shadowRadius, index)
                        radius: VelmoraMainWindowStyle.capsuleRadius(height)
                        color: VelmoraMainWindowStyle.canvas
                        opacity: press.shadowRingOpacity(capsule.shadowOpacity)
                    }
                }
            }
            // The capsule's material, so that the shadow stays under it.
            Rectangle {
                anchors.fill: parent
                radius: VelmoraMainWindowStyle.capsuleRadius(height)
                color: VelmoraMainWindowStyle.pillFill
            }
            Rectangle {
                anchors.fill: parent
                radius: VelmoraMainWindowStyle.capsuleRadius(height)
                gradient: Gradient {
                    GradientStop { position: 0; color: VelmoraMainWindowStyle.pillSheen(pill.item.enabled) }
                    GradientStop { position: 1; color: VelmoraMainWindowStyle.pillShade }
                }
                border.width: 1.2
                border.color: VelmoraMainWindowStyle.pillBorder(pill.item.enabled)
            }
        }
        contentItem: RowLayout {
            spacing: 12
            Item {
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                Rectangle {
                    anchors.fill: parent
                    radius: 23
                    color: VelmoraMainWindowStyle.pillBadgeFill(pill.item.enabled)
                    border.width: 1
                    border.color: VelmoraMainWindowStyle.pillBadgeBorder
                }
                VelmoraProviderIcon {
                    anchors.centerIn: parent
                    width: 29
                    height: 29
                    providerID: pill.item.providerID
                }
            }
            Text {
                text: pill.item.title
                color: VelmoraMainWindowStyle.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Item {
                objectName: pill.item.pillIndicatorObjectName
                property string kind: pill.item.indicator
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                BusyIndicator {
                    anchors.fill: parent
                    visible: pill.item.indicatorShowsProgress
                    running: visible
                }
                VelmoraSymbolIcon {
                    anchors.fill: parent
                    visible: pill.item.indicatorShowsCheck
                    name: "checkmark.circle.fill"
                    color: VelmoraMainWindowStyle.success
                }
                Rectangle {
                    anchors.centerIn: parent
                    visible: pill.item.indicatorShowsDot
                    width: 8
                    height: 8
                    radius: 4
                    color: VelmoraMainWindowStyle.pillIndicator(pill.item.indicatorLit)
                }
            }
        }
    }

    RowLayout {
        objectName: pill.item.actionsObjectName
        visible: pill.item.showsActions
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 10
        AgentIntegrationActionButton {
            objectName: pill.item.connectObjectName
            visible: pill.item.showsActionButton
            compact: true
            item: pill.item
            onTriggered: pill.actionTriggered()
            onSourceChosen: action => pill.optionChosen(action)
        }
        Item { Layout.fillWidth: true }
        AgentIntegrationOptionsMenu {
            objectName: pill.item.optionsObjectName
            menuObjectName: pill.item.optionsMenuObjectName
            entries: pill.item.options
            enabled: pill.item.menuEnabled
            accessibleLabel: pill.item.optionsLabel
            onChosen: action => pill.optionChosen(action)
        }
    }

    Text {
        objectName: pill.item.messageObjectName
        visible: pill.item.showsMessage
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: pill.item.message
        color: VelmoraMainWindowStyle.secondaryText
        font.pixelSize: 10
        wrapMode: Text.Wrap
    }
}
