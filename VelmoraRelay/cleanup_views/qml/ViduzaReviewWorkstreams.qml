import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The review workstreams panel: a disclosure with the number of kept worktrees, the note that the
// list changes nothing, and one disclosure per workstream with its worktrees by priority; a row
// opens the worktree's review sheet. Everything shown comes from the model.
Item {
    id: panel
    objectName: "ViduzaReviewWorkstreams"

    required property ViduzaReviewWorkstreamsModel workstreams

    implicitHeight: content.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: panel.workstreams.panelFill
    }

    Column {
        id: content
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 10

        Item {
            objectName: "ViduzaReviewWorkstreamsDisclosure"
            width: content.width
            height: label.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: panel.workstreams.title
            TapHandler { onTapped: panel.workstreams.isExpanded = !panel.workstreams.isExpanded }
            Row {
                id: label
                spacing: 8
                VelmoraBoardSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: panel.workstreams.chevron
                    color: panel.workstreams.secondaryTextColor
                    size: 10
                }
                Text {
                    text: panel.workstreams.title
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.letterSpacing: 1.4
                    color: panel.workstreams.secondaryTextColor
                }
            }
            Text {
                objectName: "ViduzaReviewWorkstreamsCount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: panel.workstreams.countText
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: panel.workstreams.secondaryTextColor
            }
        }

        Loader {
            active: panel.workstreams.isExpanded
            visible: active
            width: content.width
            sourceComponent: Column {
                objectName: "ViduzaReviewWorkstreamsContent"
                width: content.width
                topPadding: 8
                spacing: 10

                Text {
                    width: parent.width
                    text: panel.workstreams.explanation
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: panel.workstreams.secondaryTextColor
                }

                Repeater {
                    model: panel.workstreams.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        width: content.width
                        spacing: 0

                        Item {
                            objectName: group.modelData.objectName
                            width: group.width
                            height: groupLabel.implicitHeight
                            Accessible.role: Accessible.Button
                            Accessible.name: group.modelData.title
                            TapHandler {
                                onTapped: panel.workstreams.setWorkstreamExpanded(group.modelData.rawValue, !group.modelData.isExpanded)
                            }
                            Row {
                                id: groupLabel
                                spacing: 8
                                VelmoraBoardSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: group.modelData.chevron
                                    color: panel.workstreams.secondaryTextColor
                                    size: 10
                                }
                                Text {
                                    text: group.modelData.title
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: panel.workstreams.primaryTextColor
                                }
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: group.modelData.countText
                                font.family: Qt.application.font.family
                                font.pixelSize: 11
                                color: panel.workstreams.secondaryTextColor
                            }
                        }

                        Loader {
                            active: group.modelData.isExpanded
                            visible: active
                            width: group.width
                            sourceComponent: Column {
                                width: group.width
                                topPadding: 8
                                spacing: 6
                                Repeater {
                                    model: group.modelData.rows
                                    delegate: Item {
                                        id: row
                                        required property var modelData
                                        objectName: row.modelData.objectName
                                        width: group.width
                                        height: rowContent.implicitHeight
                                        Accessible.role: Accessible.Button
                                        Accessible.name: row.modelData.accessibleLabel
                                        // The whole row takes the click, not only its texts.
                                        TapHandler { onTapped: panel.workstreams.openWorktree(row.modelData.worktreeID) }
                                        RowLayout {
                                            id: rowContent
                                            width: row.width
                                            spacing: 10
                                            Text {
                                                Layout.preferredWidth: 18
                                                Layout.alignment: Qt.AlignTop
                                                text: row.modelData.badge
                                                font.family: "monospace"
                                                font.pixelSize: 11
                                                font.weight: Font.Bold
                                                color: panel.workstreams.primaryTextColor
                                            }
                                            Column {
                                                Layout.fillWidth: true
                                                Layout.alignment: Qt.AlignTop
                                                spacing: 2
                                                Text {
                                                    width: parent.width
                                                    text: row.modelData.folderName
                                                    elide: Text.ElideRight
                                                    font.family: Qt.application.font.family
                                                    font.pixelSize: 11
                                                    font.weight: Font.DemiBold
                                                    color: panel.workstreams.primaryTextColor
                                                }
                                                Text {
                                                    visible: row.modelData.showsNextAction
                                                    width: parent.width
                                                    text: row.modelData.nextAction
                                                    wrapMode: Text.Wrap
                                                    maximumLineCount: 2
                                                    elide: Text.ElideRight
                                                    font.family: Qt.application.font.family
                                                    font.pixelSize: 10
                                                    color: panel.workstreams.secondaryTextColor
                                                }
                                            }
                                            VelmoraBoardSymbol {
                                                Layout.alignment: Qt.AlignTop
                                                name: panel.workstreams.rowSymbol
                                                color: panel.workstreams.secondaryTextColor
                                                size: 12
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
