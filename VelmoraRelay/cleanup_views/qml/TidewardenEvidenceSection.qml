import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The evidence of the selected worktree, row by row as its arrangement pairs the elements: fields,
// the default-branch status, a divider, the clean-up note and the copy-for-chat button.
Item {
    id: section

    required property VelmoraTidewardenEvidenceSectionModel evidence

    objectName: "TidewardenWorktreeEvidence"
    implicitHeight: body.implicitHeight

    Binding {
        target: section.evidence
        property: "width"
        value: section.width
    }

    Column {
        id: body
        width: section.width
        padding: section.evidence.contentInset

        Repeater {
            model: section.evidence.rows
            delegate: Row {
                id: rowItem
                required property var modelData
                required property int index
                objectName: modelData.objectName
                topPadding: modelData.topSpacing
                spacing: section.evidence.fieldColumnSpacing

                Repeater {
                    model: rowItem.modelData.cells
                    delegate: Column {
                        id: cell
                        required property var modelData
                        objectName: modelData.objectName
                        width: rowItem.modelData.cellWidth

                        TidewardenEvidenceField {
                            visible: cell.modelData.isField
                            width: cell.width
                            evidence: section.evidence
                            entry: cell.modelData
                        }
                        // The default-branch status line and the verification fields.
                        Column {
                            visible: cell.modelData.isBranchStatus
                            width: cell.width
                            spacing: 8
                            Row {
                                objectName: "TidewardenBranchStatus"
                                spacing: 10
                                Accessible.role: Accessible.StaticText
                                Accessible.name: section.evidence.statusTitle
                                Accessible.description: section.evidence.statusAccessibleValue
                                Item {
                                    width: section.evidence.statusDotDiameter
                                    height: section.evidence.statusDotDiameter
                                    anchors.verticalCenter: parent.verticalCenter
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: section.evidence.statusGlowDiameter
                                        height: section.evidence.statusGlowDiameter
                                        radius: section.evidence.statusGlowRadius
                                        color: section.evidence.statusGlowColor
                                        opacity: 0.35
                                    }
                                    Rectangle {
                                        objectName: "TidewardenBranchStatusDot"
                                        anchors.fill: parent
                                        radius: section.evidence.statusDotRadius
                                        color: section.evidence.statusDotColor
                                    }
                                }
                                Text {
                                    objectName: "TidewardenBranchStatusTitle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: section.evidence.statusTitle
                                    font.family: Qt.application.font.family
                                    font.pixelSize: section.evidence.statusSize
                                    font.weight: Font.Bold
                                    font.letterSpacing: 0.8
                                    color: section.evidence.secondaryTextColor
                                }
                                HoverHandler {
                                    id: statusHover
                                }
                                ToolTip.visible: statusHover.hovered
                                ToolTip.text: section.evidence.statusHelp
                            }
                            Repeater {
                                model: cell.modelData.isBranchStatus ? section.evidence.statusFields : []
                                delegate: TidewardenEvidenceField {
                                    required property var modelData
                                    width: cell.width
                                    evidence: section.evidence
                                    entry: modelData
                                }
                            }
                        }
                        Rectangle {
                            visible: cell.modelData.isDivider
                            width: cell.width
                            height: 1
                            color: section.evidence.dividerColor
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "TidewardenCleanupNote"
                            visible: cell.modelData.isNote
                            width: cell.width
                            text: section.evidence.cleanupNote
                            wrapMode: Text.Wrap
                            font.family: Qt.application.font.family
                            font.pixelSize: section.evidence.noteSize
                            color: section.evidence.secondaryTextColor
                        }
                        RowLayout {
                            visible: cell.modelData.isCopy
                            width: cell.width
                            Item {
                                Layout.fillWidth: true
                            }
                            Row {
                                objectName: "TidewardenCopyWorktreeInfo"
                                spacing: 6
                                Layout.preferredHeight: 20
                                Accessible.role: Accessible.Button
                                Accessible.name: section.evidence.copyTitle
                                VelmoraBoardSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: section.evidence.copySymbol
                                    color: section.evidence.primaryTextColor
                                    size: 16
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: section.evidence.copyTitle
                                    maximumLineCount: 1
                                    font.family: Qt.application.font.family
                                    font.pixelSize: section.evidence.copySize
                                    font.weight: Font.Medium
                                    color: section.evidence.primaryTextColor
                                }
                                HoverHandler {
                                    id: copyHover
                                }
                                ToolTip.visible: copyHover.hovered
                                ToolTip.text: section.evidence.copyHelp
                                TapHandler {
                                    gesturePolicy: TapHandler.ReleaseWithinBounds
                                    onTapped: section.evidence.copyEvidence()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
