import QtQuick
import QtQuick.Layouts
import Velmora.Cleanup

// The read-only summary of one worktree's review note, with the header button that adds or edits.
Column {
    id: root

    required property ViduzaInventoryAnnotationPanelModel panel

    objectName: "ViduzaInventoryNotes"
    spacing: 9

    RowLayout {
        width: root.width
        Text {
            text: root.panel.headerTitle
            font.family: Qt.application.font.family
            font.pixelSize: root.panel.caption2Size
            font.weight: Font.Bold
            font.letterSpacing: 1.2
            color: root.panel.secondaryTextColor
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "ViduzaEditInventoryNotes"
            text: root.panel.editTitle
            font.family: Qt.application.font.family
            font.pixelSize: root.panel.captionSize
            color: root.panel.buttonColor
            Accessible.role: Accessible.Button
            Accessible.name: text
            activeFocusOnTab: true
            Keys.onReturnPressed: root.panel.edit()
            Keys.onSpacePressed: root.panel.edit()
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.panel.edit()
            }
        }
    }
    Text {
        objectName: "ViduzaInventoryNotesStatus"
        visible: root.panel.showsStatus
        width: root.width
        text: root.panel.statusMessage
        wrapMode: Text.Wrap
        font.family: Qt.application.font.family
        font.pixelSize: root.panel.captionSize
        color: root.panel.errorColor
    }
    Text {
        objectName: "ViduzaInventoryNotesEmpty"
        visible: root.panel.showsEmpty
        width: root.width
        text: root.panel.emptyText
        wrapMode: Text.Wrap
        font.family: Qt.application.font.family
        font.pixelSize: root.panel.captionSize
        color: root.panel.secondaryTextColor
    }
    Repeater {
        model: root.panel.rows
        delegate: Column {
            required property var modelData
            objectName: modelData.objectName
            width: root.width
            spacing: 2
            Text {
                text: modelData.label
                font.family: Qt.application.font.family
                font.pixelSize: root.panel.labelSize
                font.weight: Font.Bold
                font.letterSpacing: 0.8
                color: root.panel.secondaryTextColor
            }
            TextEdit {
                objectName: modelData.valueObjectName
                width: root.width
                text: modelData.value
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: root.panel.captionSize
                color: root.panel.primaryTextColor
            }
        }
    }
    Text {
        objectName: "ViduzaInventoryNotesFootnote"
        visible: root.panel.showsNote
        text: root.panel.footnote
        font.family: Qt.application.font.family
        font.pixelSize: root.panel.caption2Size
        color: root.panel.secondaryTextColor
    }
}
