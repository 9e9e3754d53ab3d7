import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Cleanup

// The form in which the user writes one worktree's review note; 620 by 680 points. The fields bind
// to the editor's draft; nothing limits what is typed: the save refuses an over-long field by name.
Item {
    id: root

    required property ViduzaInventoryAnnotationEditorModel editor

    objectName: "ViduzaInventoryNotesEditor"
    implicitWidth: 620
    implicitHeight: 680

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        Text {
            text: root.editor.title
            font.family: Qt.application.font.family
            font.pixelSize: root.editor.title2Size
            font.weight: Font.DemiBold
            color: root.editor.primaryTextColor
        }
        Text {
            text: root.editor.folderName
            font.family: Qt.application.font.family
            font.pixelSize: root.editor.calloutSize
            color: root.editor.secondaryTextColor
        }
        Text {
            Layout.fillWidth: true
            text: root.editor.notice
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: root.editor.captionSize
            color: root.editor.secondaryTextColor
        }
        ScrollView {
            id: formScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            GridLayout {
                width: formScroll.availableWidth
                columns: 2
                columnSpacing: 12
                rowSpacing: 8

                Text {
                    text: root.editor.fieldTitles.purpose
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesPurpose"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.purpose
                    onTextEdited: root.editor.purpose = text
                    onAccepted: root.editor.save()
                    Component.onCompleted: forceActiveFocus()
                }
                Text {
                    text: root.editor.fieldTitles.projectRelevance
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesProjectRelevance"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.projectRelevance
                    onTextEdited: root.editor.projectRelevance = text
                    onAccepted: root.editor.save()
                }
                Text {
                    text: root.editor.fieldTitles.workstream
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                ComboBox {
                    objectName: "ViduzaInventoryNotesWorkstream"
                    Layout.fillWidth: true
                    model: root.editor.workstreamTitles
                    currentIndex: root.editor.workstreamIndex
                    onActivated: (index) => root.editor.workstreamIndex = index
                }
                Text {
                    text: root.editor.fieldTitles.priority
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                ComboBox {
                    objectName: "ViduzaInventoryNotesPriority"
                    Layout.fillWidth: true
                    model: root.editor.priorityTitles
                    currentIndex: root.editor.priorityIndex
                    onActivated: (index) => root.editor.priorityIndex = index
                }
                Text {
                    text: root.editor.fieldTitles.disposition
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                ComboBox {
                    objectName: "ViduzaInventoryNotesDisposition"
                    Layout.fillWidth: true
                    model: root.editor.dispositionTitles
                    currentIndex: root.editor.dispositionIndex
                    onActivated: (index) => root.editor.dispositionIndex = index
                }
                Text {
                    text: root.editor.fieldTitles.nextAction
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesNextAction"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.nextAction
                    onTextEdited: root.editor.nextAction = text
                    onAccepted: root.editor.save()
                }
                Text {
                    text: root.editor.fieldTitles.preservationEvidence
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesPreservation"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.preservationEvidence
                    onTextEdited: root.editor.preservationEvidence = text
                    onAccepted: root.editor.save()
                }
                Text {
                    text: root.editor.fieldTitles.integrationEvidence
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesIntegration"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.integrationEvidence
                    onTextEdited: root.editor.integrationEvidence = text
                    onAccepted: root.editor.save()
                }
                Text {
                    text: root.editor.fieldTitles.activeTaskEvidence
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesActiveTask"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.activeTaskEvidence
                    onTextEdited: root.editor.activeTaskEvidence = text
                    onAccepted: root.editor.save()
                }
                ColumnLayout {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    Text {
                        text: root.editor.fieldTitles.humanNotes
                        font.family: Qt.application.font.family
                        font.pixelSize: root.editor.bodySize
                        color: root.editor.secondaryTextColor
                    }
                    TextArea {
                        objectName: "ViduzaHumanNotes"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 80
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        color: root.editor.primaryTextColor
                        background: Rectangle {
                            radius: 6
                            color: root.editor.fieldFill
                        }
                        font.family: Qt.application.font.family
                        font.pixelSize: root.editor.bodySize
                        text: root.editor.humanNotes
                        onTextChanged: root.editor.humanNotes = text
                    }
                }
                ColumnLayout {
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    Text {
                        text: root.editor.fieldTitles.agentNotes
                        font.family: Qt.application.font.family
                        font.pixelSize: root.editor.bodySize
                        color: root.editor.secondaryTextColor
                    }
                    TextArea {
                        objectName: "ViduzaAgentNotes"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 80
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        color: root.editor.primaryTextColor
                        background: Rectangle {
                            radius: 6
                            color: root.editor.fieldFill
                        }
                        font.family: Qt.application.font.family
                        font.pixelSize: root.editor.bodySize
                        text: root.editor.agentNotes
                        onTextChanged: root.editor.agentNotes = text
                    }
                }
                Text {
                    text: root.editor.fieldTitles.source
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    color: root.editor.secondaryTextColor
                }
                TextField {
                    objectName: "ViduzaInventoryNotesSource"
                    Layout.fillWidth: true
                    font.family: Qt.application.font.family
                    font.pixelSize: root.editor.bodySize
                    selectByMouse: true
                    text: root.editor.source
                    onTextEdited: root.editor.source = text
                    onAccepted: root.editor.save()
                }
            }
        }
        Text {
            objectName: "ViduzaInventoryNotesError"
            visible: root.editor.showsError
            Layout.fillWidth: true
            text: root.editor.errorMessage
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: root.editor.captionSize
            color: root.editor.errorColor
        }
        RowLayout {
            Layout.fillWidth: true
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "ViduzaCancelInventoryNotes"
                text: root.editor.cancelTitle
                onClicked: root.editor.cancel()
            }
            Button {
                objectName: "ViduzaSaveInventoryNotes"
                text: root.editor.saveTitle
                highlighted: true
                onClicked: root.editor.save()
            }
        }
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.editor.cancel()
    }
}
