import QtQuick
import Velmora.App

// The Worktrees section's page in the settings container: the heading, the title, the two-way
// picker of the clean-up tool's name and what the choice changes. The picker stores a choice at
// once; VelmoraWorktreeToolNamePageModel reads the stored name back.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: column.implicitHeight

    VelmoraWorktreeToolNamePageModel { id: page; view: root.view }

    Column {
        id: column
        width: root.width
        spacing: 14

        Text {
            objectName: "VelmoraWorktreesHeading"
            text: page.heading
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 1.2
        }
        Text {
            objectName: "VelmoraWorktreesTitle"
            text: page.title
            color: VelmoraMainWindowStyle.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Row {
            objectName: "VelmoraWorktreeToolNamePicker"
            width: column.width
            height: 28
            spacing: 0
            Accessible.role: Accessible.PageTabList
            Accessible.name: page.title

            Repeater {
                model: page.options
                delegate: Rectangle {
                    id: segment
                    required property var modelData
                    required property int index
                    objectName: segment.modelData.objectName
                    width: column.width / 2
                    height: 28
                    radius: 6
                    color: VelmoraMainWindowStyle.toggleFillFor(press.pressed, segment.modelData.selected)
                    border.width: 1
                    border.color: VelmoraMainWindowStyle.toggleBorder
                    Accessible.role: Accessible.PageTab
                    Accessible.name: segment.modelData.title
                    Accessible.checkable: true
                    Accessible.checked: segment.modelData.selected
                    Accessible.onPressAction: page.choose(segment.index)

                    Text {
                        anchors.centerIn: parent
                        text: segment.modelData.title
                        color: VelmoraMainWindowStyle.primaryOrSecondary(segment.modelData.selected)
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        id: press
                        anchors.fill: parent
                        onClicked: page.choose(segment.index)
                    }
                }
            }
        }
        Text {
            objectName: "VelmoraWorktreesExplanation"
            width: column.width
            text: page.explanation
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 10
            wrapMode: Text.WordWrap
        }
    }
}
