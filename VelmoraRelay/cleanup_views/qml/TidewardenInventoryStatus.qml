import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The foot of the sidebar: what state the inventory is in, its counts, what it leaves out and the
// folders that still need access; it folds to its title line.
ColumnLayout {
    id: status
    objectName: "TidewardenInventoryStatus"

    required property VelmoraTidewardenRepositorySidebarModel sidebar

    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: status.sidebar.dividerColor
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 0

        Item {
            objectName: "TidewardenInventoryStatusDisclosure"
            Layout.fillWidth: true
            implicitHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: status.sidebar.statusTitle
            Accessible.description: status.sidebar.statusAccessibleHint
            TapHandler { onTapped: status.sidebar.toggleStatus() }
            HoverHandler { id: titleHover }
            ToolTip.visible: titleHover.hovered
            ToolTip.text: status.sidebar.statusHelp
            RowLayout {
                anchors.fill: parent
                spacing: 10
                VelmoraBoardSymbol {
                    objectName: "TidewardenInventoryStatusIcon"
                    visible: status.sidebar.statusHasIcon
                    name: status.sidebar.statusSymbol
                    color: status.sidebar.statusSymbolColor
                    size: 13
                }
                Text {
                    objectName: "TidewardenInventoryStatusTitle"
                    // Takes the room before the chevron (at least 8 points from it), cut at its
                    // end when that is too little.
                    Layout.fillWidth: true
                    Layout.rightMargin: 8
                    text: status.sidebar.statusTitle
                    elide: Text.ElideRight
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: status.sidebar.primaryColor
                }
                VelmoraBoardSymbol {
                    name: status.sidebar.statusChevron
                    color: status.sidebar.secondaryColor
                    size: 10
                }
            }
        }

        ColumnLayout {
            objectName: "TidewardenInventoryStatusDetails"
            visible: status.sidebar.isStatusExpanded
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            spacing: 4

            Repeater {
                model: status.sidebar.showsCountLines ? status.sidebar.countLines : []
                delegate: Text {
                    required property string modelData
                    objectName: "TidewardenInventoryCountLine"
                    text: modelData
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: status.sidebar.secondaryColor
                }
            }
            Text {
                objectName: "TidewardenInventoryStatusMessage"
                visible: !status.sidebar.showsCountLines
                Layout.fillWidth: true
                text: status.sidebar.statusMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: status.sidebar.secondaryColor
            }
            Text {
                visible: status.sidebar.showsOutsideRoots
                Layout.fillWidth: true
                text: status.sidebar.outsideRootsSentence
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: status.sidebar.secondaryColor
            }
            ColumnLayout {
                visible: status.sidebar.showsOutsideRoots
                Layout.topMargin: 4
                spacing: 3
                Text {
                    text: status.sidebar.outsideRootsHeading
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: status.sidebar.secondaryColor
                }
                Repeater {
                    model: status.sidebar.outsideRootsSteps
                    delegate: RowLayout {
                        required property string modelData
                        required property int index
                        spacing: 6
                        Text {
                            Layout.preferredWidth: 14
                            horizontalAlignment: Text.AlignRight
                            text: status.sidebar.stepNumber(index)
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: status.sidebar.secondaryColor
                        }
                        Text {
                            text: modelData
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            color: status.sidebar.secondaryColor
                        }
                    }
                }
            }
            Text {
                visible: status.sidebar.showsAccessSentence
                Layout.fillWidth: true
                text: status.sidebar.accessSentence
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: status.sidebar.secondaryColor
            }
            ColumnLayout {
                visible: status.sidebar.folders.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 5
                Text {
                    text: status.sidebar.foldersHeading
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: status.sidebar.secondaryColor
                }
                Repeater {
                    model: status.sidebar.folders
                    delegate: Item {
                        id: folder
                        required property var modelData
                        objectName: "TidewardenAuthorizeFolder"
                        Layout.fillWidth: true
                        implicitHeight: folderRow.implicitHeight + 12
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.accessibleLabel
                        Rectangle {
                            anchors.fill: parent
                            radius: 7
                            color: status.sidebar.folderFill
                        }
                        TapHandler { onTapped: status.sidebar.requestAuthorizeDirectory(folder.modelData.path) }
                        HoverHandler { id: folderHover }
                        ToolTip.visible: folderHover.hovered
                        ToolTip.text: modelData.help
                        RowLayout {
                            id: folderRow
                            x: 8
                            y: 6
                            width: folder.width - 16
                            spacing: 7
                            VelmoraBoardSymbol {
                                name: "folder.badge.plus"
                                color: status.sidebar.secondaryColor
                                size: 11
                            }
                            Text {
                                Layout.fillWidth: true
                                text: folder.modelData.shownPath
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font.family: "monospace"
                                font.pixelSize: 11
                                color: status.sidebar.secondaryColor
                            }
                            Text {
                                text: status.sidebar.addText
                                font.family: Qt.application.font.family
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: status.sidebar.secondaryColor
                            }
                        }
                    }
                }
            }
            Text {
                visible: status.sidebar.showsTruncatedNote
                Layout.fillWidth: true
                text: status.sidebar.truncatedNote
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: status.sidebar.secondaryColor
            }
        }
    }
}
