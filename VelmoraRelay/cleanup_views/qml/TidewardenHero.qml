import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Cleanup

// The large figure under the masthead: the worktrees' size with the start-up disk line and the
// time of the last scan, or, while a scan runs, its progress.
Item {
    id: hero
    objectName: "TidewardenHero"

    required property VelmoraTidewardenPageModel page

    // Only the shown block counts: a column leaves out what is hidden.
    implicitHeight: blocks.implicitHeight + 24

    Column {
        id: blocks
        y: 12
        width: hero.width

        Column {
            id: sizeBlock
            objectName: "TidewardenHeroSize"
            visible: !hero.page.heroShowsProgress
            width: hero.width
            Accessible.role: Accessible.StaticText
            Accessible.name: hero.page.heroCaption + ", " + hero.page.heroFigure
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                bottomPadding: 4
                text: hero.page.heroCaption
                font.family: Qt.application.font.family
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 2
                color: hero.page.heroCaptionColor
            }
            ColumnLayout {
                width: parent.width
                Text {
                    id: figure
                    objectName: "TidewardenHeroFigure"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumHeight: 106
                    verticalAlignment: Text.AlignVCenter
                    text: hero.page.heroFigure
                    font.family: Qt.application.font.family
                    font.pixelSize: hero.page.heroFigureSize
                    font.weight: Font.ExtraLight
                    color: hero.page.heroFigureColor
                    HoverHandler { id: figureHover }
                    ToolTip.visible: figureHover.hovered
                    ToolTip.text: hero.page.heroHelp
                }
            }
            Text {
                objectName: "TidewardenDiskUsage"
                visible: hero.page.diskLine.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                text: hero.page.diskLine
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: hero.page.secondaryTextColor
                HoverHandler { id: diskHover }
                ToolTip.visible: diskHover.hovered
                ToolTip.text: hero.page.diskHelp
            }
            Text {
                objectName: "TidewardenHeroUpdated"
                visible: hero.page.updatedText.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 3
                text: hero.page.updatedText
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: hero.page.secondaryTextColor
            }
        }
        Loader {
            active: hero.page.heroShowsProgress
            visible: active
            width: hero.width
            sourceComponent: Column {
                id: progressBlock
                objectName: "TidewardenScanProgress"
                width: hero.width
                Accessible.role: Accessible.ProgressBar
                Accessible.name: hero.page.progressTitle
                Accessible.description: hero.page.progressDetail
                Item {
                    width: parent.width
                    height: 106
                    Text {
                        objectName: "TidewardenScanProgressFigure"
                        visible: hero.page.progressIsDeterminate
                        anchors.centerIn: parent
                        text: hero.page.progressFigure
                        font.family: Qt.application.font.family
                        font.pixelSize: 124
                        font.weight: Font.ExtraLight
                        color: hero.page.primaryTextColor
                    }
                    BusyIndicator {
                        objectName: "TidewardenScanProgressSpinner"
                        visible: !hero.page.progressIsDeterminate
                        running: visible
                        anchors.centerIn: parent
                        width: 48
                        height: 48
                    }
                }
                Text {
                    objectName: "TidewardenScanProgressTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: hero.page.progressTitle
                    textFormat: Text.PlainText
                    font.family: Qt.application.font.family
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: hero.page.primaryTextColor
                }
                Text {
                    objectName: "TidewardenScanProgressDetail"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 3
                    text: hero.page.progressDetail
                    textFormat: Text.PlainText
                    font.family: Qt.application.font.family
                    font.pixelSize: 13
                    color: hero.page.secondaryTextColor
                }
                Item {
                    width: parent.width
                    height: 14 + bar.height
                    ProgressBar {
                        id: bar
                        objectName: "TidewardenScanProgressBar"
                        y: 14
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: hero.page.progressBarWidth
                        indeterminate: !hero.page.progressIsDeterminate
                        from: 0
                        to: 1
                        value: hero.page.progressFraction
                    }
                }
            }
        }
    }
}
