import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The clean-up tab's sidebar: the header with its buttons and search, the worktree groups, and the
// inventory status block at the foot. Everything shown comes from the sidebar's model.
Item {
    id: root
    objectName: "TidewardenRepositorySidebar"

    required property VelmoraTidewardenRepositorySidebarModel sidebar

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 20
            Layout.bottomMargin: 10
            spacing: 18

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                // Narrower than its label when the column is short of room: the label is cut at
                // its end and the buttons stay inside the column.
                Item {
                    objectName: "TidewardenBackToOverview"
                    Layout.fillWidth: true
                    Layout.maximumWidth: back.implicitWidth
                    implicitWidth: back.implicitWidth
                    implicitHeight: back.implicitHeight
                    Accessible.role: Accessible.Button
                    Accessible.name: root.sidebar.backText
                    Accessible.description: root.sidebar.backHint
                    TapHandler { onTapped: root.sidebar.requestOverview() }
                    RowLayout {
                        id: back
                        anchors.fill: parent
                        spacing: 6
                        VelmoraBoardSymbol {
                            name: "arrow.left"
                            color: root.sidebar.secondaryColor
                            size: 13
                        }
                        Text {
                            objectName: "TidewardenBackToOverviewText"
                            Layout.fillWidth: true
                            text: root.sidebar.backText
                            elide: Text.ElideRight
                            font.family: Qt.application.font.family
                            font.pixelSize: 13
                            color: root.sidebar.secondaryColor
                        }
                    }
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                TidewardenIconButton {
                    sidebar: root.sidebar
                    objectName: "TidewardenHideSidebar"
                    symbol: "sidebar.left"
                    color: root.sidebar.secondaryColor
                    help: root.sidebar.hideSidebarHelp
                    onClicked: root.sidebar.requestHideSidebar()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    TidewardenIconButton {
                        sidebar: root.sidebar
                        objectName: "TidewardenOpenStorageOverview"
                        visible: root.sidebar.showsStorageOverview
                        symbol: "chevron.left"
                        color: root.sidebar.secondaryColor
                        help: root.sidebar.storageOverviewHelp
                        onClicked: root.sidebar.requestStorageOverview()
                    }
                    // Takes the room the buttons leave (at least 12 points from them), cut at its
                    // end when that is too little.
                    Text {
                        objectName: "TidewardenGroupsTitle"
                        Layout.fillWidth: true
                        Layout.rightMargin: 2
                        text: root.sidebar.groupsTitle
                        elide: Text.ElideRight
                        font.family: Qt.application.font.family
                        font.pixelSize: 13
                        color: root.sidebar.secondaryColor
                    }
                    TidewardenIconButton {
                        sidebar: root.sidebar
                        objectName: "TidewardenToggleRepositorySearch"
                        symbol: "magnifyingglass"
                        color: root.sidebar.searchToggleColor
                        help: root.sidebar.searchToggleHelp
                        onClicked: {
                            root.sidebar.toggleSearch()
                            if (root.sidebar.isSearchPresented)
                                Qt.callLater(search.forceActiveFocus)
                        }
                    }
                    TidewardenIconButton {
                        sidebar: root.sidebar
                        objectName: "TidewardenAddRepository"
                        symbol: "plus"
                        color: root.sidebar.secondaryColor
                        help: root.sidebar.addRepositoryHelp
                        onClicked: root.sidebar.requestAddRepository()
                    }
                    TidewardenIconButton {
                        sidebar: root.sidebar
                        objectName: "TidewardenScanLocalRepositories"
                        symbol: "arrow.triangle.2.circlepath"
                        enabled: root.sidebar.scanEnabled
                        color: root.sidebar.secondaryColor
                        help: root.sidebar.scanHelp
                        accessibleValue: root.sidebar.scanAccessibleValue
                        onClicked: root.sidebar.requestScan()
                    }
                }
                TextField {
                    id: search
                    objectName: "TidewardenRepositorySearch"
                    visible: root.sidebar.isSearchPresented
                    Layout.fillWidth: true
                    placeholderText: root.sidebar.searchPlaceholder
                    text: root.sidebar.searchText
                    onTextEdited: root.sidebar.searchText = text
                }
            }
        }

        // Only the groups in sight have delegates.
        ListView {
            id: groups
            objectName: "TidewardenRepositoryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            // Only the rows in sight: none made ahead beyond the edges, and no current row kept
            // once it has scrolled away.
            cacheBuffer: 0
            currentIndex: -1
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: root.sidebar.rowModel

            // A column takes no height for a hidden text.
            header: Column {
                width: groups.width
                leftPadding: 8
                rightPadding: 8

                Text {
                    objectName: "TidewardenRepositoryListText"
                    visible: root.sidebar.showsListText
                    width: groups.width - 16
                    padding: 12
                    text: root.sidebar.listText
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: root.sidebar.secondaryColor
                }
            }

            // The row's backing is the delegate itself.
            delegate: Rectangle {
                id: row
                required property string groupID
                required property string rowObjectName
                required property string name
                required property string countAndSize
                required property string sizeHelp
                required property string caption
                required property bool showsCaption
                required property bool isSelected
                required property color fill
                required property color stroke
                required property string accessibleLabel
                objectName: row.rowObjectName
                x: 8
                width: groups.width - 16
                height: root.sidebar.rowHeight(row.heading, captionText.height, row.showsCaption)
                Accessible.role: Accessible.Button
                Accessible.name: row.accessibleLabel
                Accessible.checked: row.isSelected
                // The heading's height: at least 20, as tall as its texts.
                readonly property real heading: root.sidebar.rowHeadingHeight(nameText.implicitHeight, countText.implicitHeight)
                radius: 10
                color: row.fill
                border.color: row.stroke
                border.width: 1
                TapHandler { onTapped: root.sidebar.clickRow(row.groupID) }
                // Placed without layouts, on the whole pixels a column and a row layout would
                // give them, 8 in from the row's edges: the heading at least 20 tall, the name
                // filling what the count and size leave, both centred on whole pixels; the caption
                // and the size bar below it, 6 apart; a hidden caption takes no height.
                Text {
                    id: nameText
                    x: 8
                    width: root.sidebar.rowNameWidth(row.width - 16, countText.width)
                    y: 8 + root.sidebar.centredOnWholePixels(row.heading, height)
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Qt.application.font.family
                    font.pixelSize: 13
                    color: root.sidebar.primaryColor
                }
                Text {
                    id: countText
                    objectName: "TidewardenRepositoryCountAndSize"
                    x: 8 + nameText.width + 8
                    y: 8 + root.sidebar.centredOnWholePixels(row.heading, height)
                    width: root.sidebar.rowCountWidth(implicitWidth)
                    text: row.countAndSize
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: root.sidebar.secondaryColor
                    HoverHandler { id: sizeHover }
                    ToolTip.visible: sizeHover.hovered
                    ToolTip.text: row.sizeHelp
                }
                Text {
                    id: captionText
                    visible: row.showsCaption
                    x: 8
                    y: root.sidebar.rowCaptionTop(row.heading)
                    width: row.width - 16
                    text: row.caption
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 2
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: root.sidebar.secondaryColor
                }
                Rectangle {
                    id: bar
                    x: 8
                    y: root.sidebar.rowBarTop(row.heading, captionText.height, row.showsCaption)
                    width: row.width - 16
                    height: 3
                    radius: 1.5
                    color: root.sidebar.barTrackColor
                    readonly property var barFill: root.sidebar.barFill(row.groupID, width)
                }
                Rectangle {
                    objectName: "TidewardenRepositorySizeBarFill"
                    visible: bar.barFill.visible
                    x: bar.x + bar.barFill.x
                    y: bar.y
                    width: bar.barFill.width
                    height: 3
                    radius: 1.5
                    color: root.sidebar.barFillColor
                }
            }
        }

        TidewardenInventoryStatus {
            Layout.fillWidth: true
            sidebar: root.sidebar
        }
    }
}
