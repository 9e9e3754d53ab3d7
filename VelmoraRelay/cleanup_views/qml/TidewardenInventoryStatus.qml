import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The foot of the sidebar: what state the inventory is in, its counts, what it leaves out and the
// folders that still need access; it folds to its title line.
ColumnLayout {
    id: inventory
    objectName: "TidewardenInventoryStatus"

    required property VelmoraTidewardenRepositorySidebarModel sidebar

    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: inventory.sidebar.dividerColor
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
            Accessible.name: inventory.sidebar.statusTitle
            Accessible.description: inventory.sidebar.statusAccessibleHint
            TapHandler { onTapped: inventory.sidebar.toggleStatus() }
            HoverHandler { id: titleHover }
            ToolTip.visible: titleHover.hovered
            ToolTip.text: inventory.sidebar.statusHelp
            RowLayout {
                anchors.fill: parent
                spacing: 10
                VelmoraBoardSymbol {
                    objectName: "TidewardenInventoryStatusIcon"
                    visible: inventory.sidebar.statusHasIcon
                    name: inventory.sidebar.statusSymbol
                    color: inventory.sidebar.statusSymbolColor
                    size: 13
                }
                Text {
                    objectName: "TidewardenInventoryStatusTitle"
                    // Takes the room before the chevron (at least 8 points from it), cut at its
                    // end when that is too little.
                    Layout.fillWidth: true
                    Layout.rightMargin: 8
                    text: inventory.sidebar.statusTitle
                    elide: Text.ElideRight
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: inventory.sidebar.primaryColor
                }
                VelmoraBoardSymbol {
                    name: inventory.sidebar.statusChevron
                    color: inventory.sidebar.secondaryColor
                    size: 10
                }
            }
        }

        Loader {
            active: inventory.sidebar.isStatusExpanded
            visible: active
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            sourceComponent: ColumnLayout {
                objectName: "TidewardenInventoryStatusDetails"
                spacing: 4

                Repeater {
                    model: inventory.sidebar.showsCountLines ? inventory.sidebar.countLines : []
                    delegate: Text {
                        required property string modelData
                        objectName: "TidewardenInventoryCountLine"
                        text: modelData
                        font.family: Qt.application.font.family
                        font.pixelSize: 11
                        color: inventory.sidebar.secondaryColor
                    }
                }
                Text {
                    objectName: "TidewardenInventoryStatusMessage"
                    visible: !inventory.sidebar.showsCountLines
                    Layout.fillWidth: true
                    text: inventory.sidebar.statusMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: inventory.sidebar.secondaryColor
                }
                Text {
                    visible: inventory.sidebar.showsOutsideRoots
                    Layout.fillWidth: true
                    text: inventory.sidebar.outsideRootsSentence
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: inventory.sidebar.secondaryColor
                }
                Loader {
                    active: inventory.sidebar.showsOutsideRoots
                    visible: active
                    Layout.topMargin: 4
                    sourceComponent: ColumnLayout {
                        spacing: 3
                        Text {
                            text: inventory.sidebar.outsideRootsHeading
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: inventory.sidebar.secondaryColor
                        }
                        Repeater {
                            model: inventory.sidebar.outsideRootsSteps
                            delegate: RowLayout {
                                required property string modelData
                                required property int index
                                spacing: 6
                                Text {
                                    Layout.preferredWidth: 14
                                    horizontalAlignment: Text.AlignRight
                                    text: inventory.sidebar.stepNumber(index)
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: inventory.sidebar.secondaryColor
                                }
                                Text {
                                    text: modelData
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 11
                                    color: inventory.sidebar.secondaryColor
                                }
                            }
                        }
                    }
                }
                Text {
                    visible: inventory.sidebar.showsAccessSentence
                    Layout.fillWidth: true
                    text: inventory.sidebar.accessSentence
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: inventory.sidebar.secondaryColor
                }
                Loader {
                    active: inventory.sidebar.folders.length > 0
                    visible: active
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    sourceComponent: ColumnLayout {
                        spacing: 5
                        Text {
                            text: inventory.sidebar.foldersHeading
                            font.family: Qt.application.font.family
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: inventory.sidebar.secondaryColor
                        }
                        Repeater {
                            model: inventory.sidebar.folders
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
                                    color: inventory.sidebar.folderFill
                                }
                                TapHandler { onTapped: inventory.sidebar.requestAuthorizeDirectory(folder.modelData.path) }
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
                                        color: inventory.sidebar.secondaryColor
                                        size: 11
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: folder.modelData.shownPath
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        font.family: "monospace"
                                        font.pixelSize: 11
                                        color: inventory.sidebar.secondaryColor
                                    }
                                    Text {
                                        text: inventory.sidebar.addText
                                        font.family: Qt.application.font.family
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                        color: inventory.sidebar.secondaryColor
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    visible: inventory.sidebar.showsTruncatedNote
                    Layout.fillWidth: true
                    text: inventory.sidebar.truncatedNote
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: inventory.sidebar.secondaryColor
                }
            }
        }
    }
}
