import QtQuick
import QtQuick.Controls
import Velmora.Board

// The kanban page: header, controls (with the card layout editor when the page is built with its
// own configuration) and the row of columns (workflow lanes or bucket columns).
// Every text, colour and width is the page model's (VelmoraBoardPageModel); this file lays out.
Item {
    id: root
    objectName: "VelmoraBoardPage"

    required property VelmoraBoardPageModel page
    // Whether the view draws the page's plain background itself. A page that already draws it under
    // the whole view leaves it out here: drawn twice, the second covers the first pixel for pixel and
    // only costs a frame its fill.
    property bool drawsPlainBackground: true
    // The row of lanes while the page shows them, for a page that draws the plain background under
    // the view around them.
    readonly property Item laneRow: lanesLoader.item

    // The colours of the cards' buttons, worked out once for the page from its palette.
    VelmoraBoardButtonLook {
        id: cardButtonLook
        button: root.palette.button
        buttonText: root.palette.buttonText
        window: root.palette.window
        highlight: root.palette.highlight
        disabledButton: root.palette.disabled.button
        disabledButtonText: root.palette.disabled.buttonText
        disabledWindow: root.palette.disabled.window
    }

    Binding {
        target: root.page
        property: "pageHeight"
        value: root.height
    }

    // Drawn around the lanes, which cover their part of it opaquely.
    VelmoraBoardPlainBackground {
        objectName: "VelmoraBoardPlainBackground"
        anchors.fill: parent
        visible: root.drawsPlainBackground && root.page.drawsPlainBackground
        color: root.page.backgroundColor
        row: root.laneRow
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 12
        anchors.bottomMargin: 20

        Column {
            id: header
            objectName: "VelmoraBoardHeader"
            width: parent.width
            spacing: 6

            Item {
                id: mastheadRow
                width: parent.width
                height: root.page.mastheadRowHeight(width, masthead.width, masthead.height, countLine.height)

                Row {
                    id: masthead
                    objectName: "VelmoraBoardPageHeader"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Accessible.role: Accessible.Heading
                    Accessible.name: root.page.mastheadLabel

                    Text {
                        text: root.page.mastheadTitle
                        font.family: Qt.application.font.family
                        font.pixelSize: 32
                        font.bold: true
                        font.letterSpacing: 1.4
                        color: root.page.mastheadFillColor
                        style: Text.Outline
                        styleColor: root.page.primaryTextColor
                    }
                    Text {
                        text: root.page.mastheadSuffix
                        font.family: Qt.application.font.family
                        font.pixelSize: 32
                        font.bold: true
                        font.letterSpacing: 1.4
                        color: root.page.primaryTextColor
                    }
                }

                Text {
                    id: countLine
                    objectName: "VelmoraBoardCount"
                    anchors.right: parent.right
                    y: root.page.countLineY(mastheadRow.width, masthead.width, masthead.height, height)
                    text: root.page.headerCountText
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.6
                    color: root.page.secondaryTextColor
                }
            }

            Column {
                width: parent.width
                spacing: 3
                Text {
                    objectName: "VelmoraBoardTitle"
                    text: root.page.title
                    font.family: Qt.application.font.family
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: root.page.primaryTextColor
                }
                Text {
                    objectName: "VelmoraBoardExplanation"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.page.explanation
                    font.family: Qt.application.font.family
                    font.pixelSize: 12
                    color: root.page.secondaryTextColor
                }
            }
        }

        Column {
            id: controls
            objectName: "VelmoraBoardControls"
            anchors.top: header.bottom
            anchors.topMargin: 14
            width: parent.width
            spacing: 10

            // The view-mode picker on a line of its own (workflow presentation, inline only).
            // Every part the page does not show is left unbuilt until it shows.
            Loader {
                active: root.page.showsViewModePicker && root.page.isWorkflow
                visible: active
                width: root.page.viewModePickerWidth
                sourceComponent: VelmoraBoardViewModePicker { page: root.page }
            }

            // Workflow: the provider chips beside or above the search field. Buckets: the search
            // field with the view-mode picker (inline only) before it or above it.
            Grid {
                id: filterRow
                objectName: "VelmoraBoardFilterRow"
                width: parent.width
                columns: root.page.filterRowColumns
                columnSpacing: root.page.filterRowColumnSpacing
                rowSpacing: root.page.filterRowRowSpacing
                verticalItemAlignment: Grid.AlignVCenter

                Binding {
                    target: root.page
                    property: "controlsWidth"
                    value: filterRow.width
                }
                Binding {
                    target: root.page
                    property: "providerChipsWidth"
                    value: chipRow.width
                }

                Loader {
                    active: root.page.showsViewModePicker && !root.page.isWorkflow
                    visible: active
                    width: root.page.viewModePickerWidth
                    sourceComponent: VelmoraBoardViewModePicker { page: root.page }
                }

                // The chips scroll sideways without indicators.
                Flickable {
                    id: chips
                    objectName: "VelmoraBoardProviderChips"
                    visible: root.page.isWorkflow
                    width: root.page.chipStripWidth
                    height: 30
                    contentWidth: chipRow.width
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: chipRow
                        spacing: 8
                        Repeater {
                            model: root.page.providerFilters
                            delegate: VelmoraBoardProviderChip {
                                required property var modelData
                                chip: modelData
                                onChosen: (raw) => root.page.providerFilter = raw
                            }
                        }
                    }
                }

                TextField {
                    objectName: "VelmoraBoardSearch"
                    width: root.page.searchFieldWidth
                    placeholderText: root.page.searchPrompt
                    text: root.page.searchText
                    onTextEdited: root.page.searchText = text
                }
            }

            Row {
                objectName: root.page.statusLineObjectName
                visible: root.page.showsStatusLine
                spacing: 6
                VelmoraBoardSymbol {
                    name: root.page.statusLineSymbol
                    color: root.page.statusLineColor
                    size: 13
                }
                Text {
                    text: root.page.statusLine
                    width: controls.width - 20
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    font.family: Qt.application.font.family
                    font.pixelSize: 13
                    font.weight: root.page.statusLineWeight
                    color: root.page.statusLineColor
                }
            }

            Loader {
                active: root.page.showsFolderSettings
                visible: active
                width: parent.width
                sourceComponent: VelmoraBoardWorktreeFolderSettings { page: root.page }
            }

            Loader {
                id: cardLayout
                active: root.page.showsCardLayoutSection
                visible: active
                sourceComponent: VelmoraBoardCardLayoutSection {
                    availableWidth: controls.width
                    page: root.page
                }
            }

            Loader {
                active: root.page.showsInventoryStatus
                visible: active
                width: parent.width
                sourceComponent: VelmoraBoardInventoryStatus { page: root.page }
            }
        }

        Item {
            id: strip
            objectName: "VelmoraBoardColumnStrip"
            anchors.top: controls.bottom
            anchors.topMargin: 14
            anchors.bottom: parent.bottom
            width: parent.width

            Binding {
                target: root.page
                property: "boardWidth"
                value: strip.width
            }

            Loader {
                id: lanesLoader
                anchors.fill: parent
                active: root.page.showsLanes
                visible: active
                sourceComponent: lanesList
            }

            Component {
                id: lanesList
            ListView {
                id: lanes
                objectName: "VelmoraBoardLanes"
                orientation: ListView.Horizontal
                spacing: 14
                clip: true
                model: root.page.lanes
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: VelmoraBoardLaneColumn {
                    required property var modelData
                    lane: modelData
                    page: root.page
                    buttonLook: cardButtonLook
                    width: root.page.columnWidth
                    height: lanes.height - 4
                }
            }
            }

            Loader {
                anchors.fill: parent
                anchors.leftMargin: root.page.columnRowX
                active: root.page.showsBucketColumns
                visible: active
                sourceComponent: bucketsList
            }

            Component {
                id: bucketsList
            ListView {
                id: buckets
                objectName: "VelmoraBoardBuckets"
                orientation: ListView.Horizontal
                spacing: 14
                clip: true
                model: root.page.buckets
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: VelmoraBoardBucketColumn {
                    required property var modelData
                    bucket: modelData
                    page: root.page
                    width: root.page.columnWidth
                    height: buckets.height - 4
                }
            }
            }
        }
    }
}
