import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Cleanup

// The modal sheet in which the user reviews one worktree's note: its name, repository and branch and
// the note panel (620 by 620 points), or the note editor in its place once the user asks to add or
// edit notes. The presenter shows it over its page and closes it on `sheet.closeRequested`.
Rectangle {
    id: root

    required property ViduzaInventoryReviewSheetModel sheet

    implicitWidth: 620
    implicitHeight: root.sheet.sheetHeight
    color: root.sheet.sheetFill

    Item {
        objectName: "ViduzaReviewSheet"
        visible: root.sheet.isViewing
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 14
            TextEdit {
                objectName: "ViduzaReviewSheetTitle"
                text: root.sheet.folderName
                readOnly: true
                selectByMouse: true
                font.family: Qt.application.font.family
                font.pixelSize: root.sheet.title2Size
                font.weight: Font.DemiBold
                color: root.sheet.primaryTextColor
            }
            Text {
                objectName: "ViduzaReviewSheetSubtitle"
                text: root.sheet.subtitle
                font.family: Qt.application.font.family
                font.pixelSize: root.sheet.captionSize
                color: root.sheet.secondaryTextColor
            }
            ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                ViduzaInventoryAnnotationPanel {
                    width: scroll.availableWidth
                    panel: root.sheet.panel
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "ViduzaReviewSheetClose"
                    text: root.sheet.closeTitle
                    onClicked: root.sheet.close()
                }
            }
        }
        Shortcut {
            enabled: root.sheet.isViewing
            sequence: "Escape"
            onActivated: root.sheet.close()
        }
    }
    Loader {
        id: editorView
        active: root.sheet.isEditing
        anchors.fill: parent
        sourceComponent: ViduzaInventoryAnnotationEditor {
            editor: root.sheet.editor
        }
    }
}
