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

    Binding {
        target: root.page
        property: "pageHeight"
        value: root.height
    }

    Rectangle {
        objectName: "VelmoraBoardPlainBackground"
        anchors.fill: parent
        color: root.page.backgroundColor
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
                width: parent.width
                height: masthead.height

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
                    objectName: "VelmoraBoardCount"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.page.headerCountText
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.6
                    color: root.page.secondaryTextColor
                }
            }

            Column {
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

            Row {
                objectName: "VelmoraBoardFilterRow"
                spacing: 12
                width: parent.width

                ListView {
                    objectName: "VelmoraBoardProviderChips"
                    visible: root.page.isWorkflow
                    width: root.page.chipStripWidth(parent.width)
                    height: 30
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: root.page.providerFilters
                    delegate: VelmoraBoardProviderChip {
                        required property var modelData
                        chip: modelData
                        onChosen: (raw) => root.page.providerFilter = raw
                    }
                }

                TextField {
                    objectName: "VelmoraBoardSearch"
                    width: 300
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

            VelmoraBoardCardLayoutSection {
                visible: root.page.showsCardLayoutSection
                availableWidth: parent.width
                page: root.page
            }

            VelmoraBoardInventoryStatus {
                visible: root.page.showsInventoryStatus
                width: parent.width
                page: root.page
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

            ListView {
                id: lanes
                objectName: "VelmoraBoardLanes"
                anchors.fill: parent
                visible: root.page.showsLanes
                orientation: ListView.Horizontal
                spacing: 14
                clip: true
                model: root.page.lanes
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: VelmoraBoardLaneColumn {
                    required property var modelData
                    lane: modelData
                    page: root.page
                    width: root.page.columnWidth
                    height: lanes.height - 4
                }
            }

            ListView {
                id: buckets
                objectName: "VelmoraBoardBuckets"
                anchors.fill: parent
                anchors.leftMargin: root.page.columnRowX
                visible: root.page.showsBucketColumns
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
