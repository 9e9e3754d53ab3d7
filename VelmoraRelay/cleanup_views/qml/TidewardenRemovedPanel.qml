import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The recently removed history: a disclosure with the count, the "Clear history" link, the
// explanation and one row per removed worktree, on the rose panel.
Item {
    id: panel
    objectName: "TidewardenRemovedWorktrees"

    required property VelmoraTidewardenPageModel page

    visible: page.showsRemovedPanel
    implicitHeight: content.implicitHeight + 40

    Rectangle {
        anchors.fill: parent
        radius: 24
        color: panel.page.removedFill
        border.color: panel.page.removedStroke
        border.width: 1
    }

    Column {
        id: content
        x: 20
        y: 20
        width: panel.width - 40
        spacing: 14

        Item {
            objectName: "TidewardenRemovedWorktreesDisclosure"
            width: content.width
            height: label.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: panel.page.removedTitle
            TapHandler { onTapped: panel.page.isRecentlyRemovedExpanded = !panel.page.isRecentlyRemovedExpanded }
            Row {
                id: label
                spacing: 10
                VelmoraBoardSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: panel.page.removedChevron
                    color: panel.page.secondaryTextColor
                    size: 10
                }
                VelmoraBoardSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "minus.circle.fill"
                    color: panel.page.roseColor
                    size: 16
                }
                Text {
                    text: panel.page.removedTitle
                    font.family: Qt.application.font.family
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: panel.page.primaryTextColor
                }
                Text {
                    objectName: "TidewardenRemovedWorktreesCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.page.removedCountText
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: panel.page.roseColor
                }
            }
        }

        Loader {
            active: panel.page.isRecentlyRemovedExpanded
            visible: active
            width: content.width
            sourceComponent: Column {
                width: content.width
                topPadding: 10
                spacing: 14

                Text {
                    objectName: "TidewardenClearRemovedHistory"
                    anchors.right: parent.right
                    text: panel.page.clearHistoryText
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: panel.page.roseColor
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: panel.page.requestClearHistory() }
                }
                Text {
                    width: parent.width
                    text: panel.page.removedExplanation
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: panel.page.secondaryTextColor
                }
                Repeater {
                    model: panel.page.removedRows
                    delegate: RowLayout {
                        required property var modelData
                        objectName: modelData.objectName
                        width: content.width
                        spacing: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.accessibleLabel
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 7
                            implicitWidth: 6
                            implicitHeight: 6
                            radius: 3
                            color: panel.page.roseColor
                        }
                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                Layout.fillWidth: true
                                text: modelData.folderName
                                textFormat: Text.PlainText
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                font.family: Qt.application.font.family
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: panel.page.primaryTextColor
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: Qt.application.font.family
                                font.pixelSize: 11
                                color: panel.page.secondaryTextColor
                            }
                        }
                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            Layout.leftMargin: 8
                            spacing: 3
                            Text {
                                Layout.alignment: Qt.AlignRight
                                text: modelData.recoveredText
                                font.family: Qt.application.font.family
                                font.pixelSize: 13
                                color: panel.page.roseColor
                                HoverHandler { id: recoveredHover }
                                ToolTip.visible: recoveredHover.hovered
                                ToolTip.text: panel.page.recoveredHelp
                            }
                            Text {
                                Layout.alignment: Qt.AlignRight
                                text: modelData.ageText
                                font.family: Qt.application.font.family
                                font.pixelSize: 11
                                color: panel.page.secondaryTextColor
                            }
                        }
                    }
                }
            }
        }
    }
}
