import QtQuick
import QtQuick.Controls
import Velmora.Overview

// Over the hero band while the page is customised: the remove button at the leading end, the
// allowance button (a pencil) at the trailing end, and below it, while open, the panel of the
// three allowances the band can show. Texts, states and colours are the page's.
Item {
    id: controls

    required property VelmoraOverviewPage page

    implicitHeight: 44

    VelmoraOverviewRemoveButton {
        objectName: "VelmoraOverviewRemove-Hero"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: -8
        anchors.topMargin: -8
        label: controls.page.removeHeroLabel
        hint: controls.page.removeHint
        onActivated: controls.page.removeHero()
    }

    Item {
        id: allowanceButton
        objectName: "VelmoraOverviewEdit-HeroAllowance"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -8
        anchors.topMargin: -8
        width: 44
        height: 44
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: controls.page.heroAllowanceButtonLabel
        Accessible.description: controls.page.heroAllowanceButtonHint
        Accessible.onPressAction: controls.page.toggleHeroAllowanceOptions()
        Keys.onSpacePressed: controls.page.toggleHeroAllowanceOptions()
        Keys.onReturnPressed: controls.page.toggleHeroAllowanceOptions()
        ToolTip.visible: allowanceHover.hovered
        ToolTip.text: controls.page.heroAllowanceButtonLabel
        ToolTip.delay: 600

        VelmoraOverviewCircularHandle {
            objectName: "VelmoraOverviewEditChrome"
            anchors.centerIn: parent
            scale: VelmoraOverviewChrome.hoverScale(allowanceHover.hovered)

            Image {
                anchors.centerIn: parent
                width: 16
                height: 16
                sourceSize: Qt.size(32, 32)
                source: VelmoraOverviewChrome.pencilIcon
            }
        }
        VelmoraOverviewFocusRing {
            control: allowanceButton
            radius: 22
        }
        HoverHandler {
            id: allowanceHover
        }
        TapHandler {
            onTapped: controls.page.toggleHeroAllowanceOptions()
        }
    }

    // The options: one row per allowance, weekly, five-hour and both; a row the provider does not
    // offer is disabled and says so. Choosing one keeps the panel open.
    Item {
        id: panel
        objectName: "VelmoraOverviewHeroAllowanceOptions"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 48
        width: 224
        height: rows.implicitHeight
        z: 1
        visible: opacity > 0
        opacity: controls.page.heroAllowanceOptionsOpacity
        scale: controls.page.heroAllowanceOptionsScale
        transformOrigin: Item.TopRight
        Accessible.role: Accessible.List

        Behavior on opacity {
            enabled: controls.page.animationsEnabled
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
        Behavior on scale {
            enabled: controls.page.animationsEnabled
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        Rectangle {
            y: 5
            width: panel.width
            height: panel.height
            radius: 12
            color: VelmoraOverviewChrome.panelShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: VelmoraOverviewChrome.panelFill
            border.color: VelmoraOverviewChrome.panelRim
            border.width: 1
        }
        Column {
            id: rows
            width: panel.width
            padding: 6
            spacing: 2

            Repeater {
                model: controls.page.heroAllowanceRows
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    objectName: modelData.objectName
                    width: 212
                    height: VelmoraOverviewChrome.optionRowHeight(label.implicitHeight)
                    radius: 8
                    color: modelData.highlightColor
                    opacity: modelData.opacity
                    enabled: modelData.enabled
                    activeFocusOnTab: enabled
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    Accessible.description: modelData.accessibleValue
                    Accessible.onPressAction: controls.page.setHeroAllowance(modelData.rawValue)
                    Keys.onSpacePressed: controls.page.setHeroAllowance(modelData.rawValue)
                    Keys.onReturnPressed: controls.page.setHeroAllowance(modelData.rawValue)

                    Column {
                        id: label
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 160
                        spacing: 1

                        Text {
                            width: parent.width
                            text: row.modelData.title
                            color: row.modelData.textColor
                            font.family: Qt.application.font.family
                            font.pixelSize: 13
                            font.bold: row.modelData.bold
                        }
                        Text {
                            width: parent.width
                            visible: row.modelData.showsDetail
                            text: row.modelData.detail
                            color: controls.page.secondaryColor
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                        }
                    }
                    Image {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        sourceSize: Qt.size(28, 28)
                        source: VelmoraOverviewChrome.checkIcon
                        opacity: row.modelData.checkOpacity
                    }
                    VelmoraOverviewFocusRing {
                        control: row
                        radius: 8
                    }
                    TapHandler {
                        onTapped: controls.page.setHeroAllowance(row.modelData.rawValue)
                    }
                }
            }
        }
    }
}
