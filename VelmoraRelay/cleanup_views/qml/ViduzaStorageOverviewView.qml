import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup
import Velmora.ViewKit
// The storage page: the header with the refresh button, the start-up disk row, the home-access
// card, the store's message, then the overview's cards or one category's detail, and the footnote.
// Everything it shows comes from its view model; it lays out and forwards clicks.
Item {
    id: page

    required property ViduzaStorageOverviewModel storage

    objectName: "ViduzaStorageOverview"

    Binding {
        target: page.storage
        property: "contentWidth"
        value: page.width
    }
    Component.onCompleted: page.storage.shown = page.visible
    Component.onDestruction: page.storage.shown = false
    onVisibleChanged: page.storage.shown = page.visible

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.implicitHeight + 92
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "ViduzaStorageScrollBar"
            policy: ScrollBar.AlwaysOn
        }

        Column {
            id: stack
            x: page.storage.stackX
            y: 52
            width: page.storage.stackWidth
            spacing: 22

            // Header
            RowLayout {
                width: stack.width
                Column {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "ViduzaStorageBrand"
                        text: page.storage.brandTitle
                        font.family: Qt.application.font.family
                        font.pixelSize: page.storage.brandSize
                        font.weight: Font.DemiBold
                        color: page.storage.primaryTextColor
                    }
                    Text {
                        objectName: "ViduzaStorageSectionTitle"
                        text: page.storage.sectionTitle
                        font.family: Qt.application.font.family
                        font.pixelSize: page.storage.title2Size
                        font.weight: Font.Medium
                        color: page.storage.secondaryTextColor
                    }
                }
                Button {
                    objectName: "ViduzaStorageRefresh"
                    Layout.alignment: Qt.AlignTop
                    text: page.storage.refreshTitle
                    enabled: page.storage.refreshEnabled
                    icon.source: VelmoraBoardSymbols.url("arrow.clockwise", palette.buttonText)
                    Accessible.name: page.storage.refreshTitle
                    onClicked: page.storage.refresh()
                }
            }

            // Start-up disk
            Row {
                objectName: "ViduzaStorageDiskRow"
                visible: page.storage.showsDiskRow
                spacing: 12
                Text {
                    id: diskLine
                    objectName: "ViduzaStorageDiskText"
                    text: page.storage.diskText
                    font.family: Qt.application.font.family
                    font.pixelSize: page.storage.title3Size
                    color: page.storage.primaryTextColor
                }
                Text {
                    objectName: "ViduzaStorageDiskDelta"
                    visible: page.storage.showsDiskDelta
                    anchors.baseline: diskLine.baseline
                    text: page.storage.diskDeltaText
                    font.family: Qt.application.font.family
                    font.pixelSize: page.storage.subheadlineSize
                    color: page.storage.secondaryTextColor
                }
            }

            // Home access
            Rectangle {
                objectName: "ViduzaStorageAccessCard"
                visible: page.storage.showsAccessCard
                width: stack.width
                implicitHeight: access.implicitHeight + 40
                radius: 18
                color: page.storage.cardFill
                Column {
                    id: access
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10
                    Text {
                        text: page.storage.accessTitle
                        font.family: Qt.application.font.family
                        font.pixelSize: page.storage.headlineSize
                        font.weight: Font.DemiBold
                        color: page.storage.primaryTextColor
                    }
                    Text {
                        width: access.width
                        text: page.storage.accessBody
                        wrapMode: Text.Wrap
                        font.family: Qt.application.font.family
                        font.pixelSize: page.storage.headlineSize
                        color: page.storage.secondaryTextColor
                    }
                    Button {
                        objectName: "ViduzaStorageGrantHomeAccess"
                        text: page.storage.accessButtonTitle
                        highlighted: true
                        onClicked: page.storage.requestHomeAccess()
                    }
                }
            }

            // The store's message, on a plate: the page lies over the atmosphere, on which its
            // orange would not read.
            VelmoraMessageBacking {
                objectName: "ViduzaStorageMessagePlate"
                visible: page.storage.showsMessage
                width: stack.width
                Text {
                    objectName: "ViduzaStorageMessage"
                    Layout.fillWidth: true
                    text: page.storage.message
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: page.storage.headlineSize
                    color: page.storage.warningColor
                    Accessible.role: Accessible.StaticText
                    Accessible.name: page.storage.message
                }
            }

            // Overview
            Text {
                visible: page.storage.isOverview
                text: page.storage.usualSuspectsTitle
                font.family: Qt.application.font.family
                font.pixelSize: page.storage.title3Size
                font.weight: Font.DemiBold
                color: page.storage.primaryTextColor
            }
            Text {
                visible: page.storage.isOverview
                width: stack.width
                text: page.storage.overlapNote
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: page.storage.subheadlineSize
                color: page.storage.secondaryTextColor
            }
            ViduzaStorageSummaryCard {
                visible: page.storage.isOverview
                width: stack.width
                storage: page.storage
                entry: page.storage.worktreeCard
                onActivated: page.storage.openWorktrees()
            }
            Repeater {
                model: page.storage.isOverview ? page.storage.categoryCards : []
                delegate: ViduzaStorageSummaryCard {
                    required property var modelData
                    width: stack.width
                    storage: page.storage
                    entry: modelData
                    onActivated: page.storage.openCategory(modelData.category)
                }
            }

            // A category's detail
            Text {
                objectName: "ViduzaStorageGuidance"
                visible: page.storage.isCategory
                width: stack.width
                text: page.storage.guidance
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: page.storage.subheadlineSize
                color: page.storage.secondaryTextColor
            }
            Text {
                objectName: "ViduzaStorageDetailNotice"
                visible: page.storage.showsDetailNotice
                width: stack.width
                text: page.storage.detailNotice
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: page.storage.headlineSize
                color: page.storage.secondaryTextColor
            }
            Repeater {
                model: page.storage.sourceCards
                delegate: ViduzaStorageSourceCard {
                    required property var modelData
                    width: stack.width
                    storage: page.storage
                    entry: modelData
                }
            }
            Text {
                objectName: "ViduzaStorageCheckoutsExamined"
                visible: page.storage.showsCheckoutsExamined
                text: page.storage.checkoutsExaminedText
                font.family: Qt.application.font.family
                font.pixelSize: page.storage.subheadlineSize
                color: page.storage.secondaryTextColor
            }
            Column {
                objectName: "ViduzaStorageBuildGroups"
                visible: page.storage.showsBuildGroups
                width: stack.width
                spacing: 12
                Repeater {
                    model: page.storage.buildGroups
                    delegate: Column {
                        id: groupRow
                        required property var modelData
                        width: stack.width
                        Loader {
                            active: groupRow.modelData.isSingle
                            visible: active
                            width: stack.width
                            sourceComponent: ViduzaStorageSourceCard {
                                width: stack.width
                                storage: page.storage
                                entry: groupRow.modelData
                            }
                        }
                        Loader {
                            active: groupRow.modelData.isGroup
                            visible: active
                            width: stack.width
                            sourceComponent: ViduzaStorageBuildGroupRow {
                                width: stack.width
                                storage: page.storage
                                entry: groupRow.modelData
                            }
                        }
                    }
                }
            }

            // Footnote
            Text {
                objectName: "ViduzaStorageFootnote"
                visible: page.storage.showsFootnote
                width: stack.width
                text: page.storage.footnote
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: page.storage.captionSize
                color: page.storage.tertiaryTextColor
            }
        }
    }
}
