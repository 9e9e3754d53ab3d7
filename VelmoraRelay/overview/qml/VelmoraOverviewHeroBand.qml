import QtQuick
import Velmora.Overview

// The usage read-out under the masthead: one metric, the five-hour and weekly pair, or the
// allowance summary, each with its line on the state of the data. Every text, size and colour is
// the page's (VelmoraOverviewPage).
Item {
    id: band
    objectName: "VelmoraOverviewHeroBand"

    required property VelmoraOverviewPage page

    // Only the shown variant takes room.
    implicitHeight: variants.implicitHeight

    component Heading: Text {
        color: band.page.headingColor
        font.family: Qt.application.font.family
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 2
        maximumLineCount: 1
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        horizontalAlignment: Text.AlignHCenter
    }

    Column {
        id: variants
        width: band.width

    // A single metric.
    Column {
        id: single
        objectName: "VelmoraOverviewHeroSingle"
        width: band.width
        spacing: 4
        visible: band.page.heroShowsSingle

        Repeater {
            model: band.page.heroSingleMetrics
            delegate: Column {
                required property var modelData
                objectName: modelData.objectName
                width: single.width
                spacing: 4

                Heading {
                    width: parent.width
                    text: modelData.heading
                }
                VelmoraOverviewHeroMetric {
                    anchors.horizontalCenter: parent.horizontalCenter
                    page: band.page
                    content: modelData
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.label
                    color: band.page.textColor
                    font.family: Qt.application.font.family
                    font.pixelSize: modelData.labelPointSize
                    font.bold: true
                }
                Text {
                    objectName: "VelmoraOverviewHeroDetailLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.detailLine
                    color: band.page.heroDetailColor
                    font.family: Qt.application.font.family
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    Accessible.description: band.page.heroStatusHint
                }
            }
        }
    }

    // The five-hour and weekly pair.
    Column {
        id: pair
        objectName: "VelmoraOverviewHeroPair"
        width: band.width
        spacing: 8
        visible: band.page.heroShowsPair

        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: band.page.pairColumns
            columnSpacing: band.page.pairSpacing
            rowSpacing: 16
            horizontalItemAlignment: Grid.AlignHCenter

            Repeater {
                model: band.page.heroPairMetrics
                delegate: Column {
                    required property var modelData
                    objectName: modelData.objectName
                    width: band.page.pairColumnWidth
                    spacing: 2

                    Heading {
                        width: parent.width
                        text: modelData.heading
                    }
                    VelmoraOverviewHeroMetric {
                        anchors.horizontalCenter: parent.horizontalCenter
                        page: band.page
                        content: modelData
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label
                        color: band.page.textColor
                        font.family: Qt.application.font.family
                        font.pixelSize: modelData.labelPointSize
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.usedText
                        color: band.page.headingColor
                        font.family: Qt.application.font.family
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.resetText
                        color: band.page.headingColor
                        font.family: Qt.application.font.family
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
        Text {
            objectName: "VelmoraOverviewHeroStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: band.page.heroStatusText
            color: band.page.heroStatusColor
            font.family: Qt.application.font.family
            font.pixelSize: 10
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: band.page.heroStatusMaximumLines
            Accessible.description: band.page.heroStatusHint
        }
    }

    // The allowance summary.
    Column {
        id: summary
        objectName: "VelmoraOverviewHeroSummary"
        width: band.width
        spacing: 8
        visible: band.page.heroShowsSummary

        Heading {
            objectName: "OverviewHero-AllowanceHeading"
            width: parent.width
            text: band.page.heroSummaryHeading
        }
        Text {
            objectName: band.page.heroSummaryValueObjectName
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: band.page.heroSummaryValue
            color: band.page.textColor
            font.family: Qt.application.font.family
            font.pixelSize: band.page.heroSummaryValuePointSize
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: band.page.heroSummaryShowsQuota
            text: band.page.heroSummaryUsageText
            color: band.page.secondaryColor
            font.family: Qt.application.font.family
            font.pixelSize: 11
        }
        Text {
            objectName: "VelmoraOverviewHeroSummaryStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: band.page.heroSummaryShowsQuota
            text: band.page.heroStatusText
            color: band.page.heroStatusColor
            font.family: Qt.application.font.family
            font.pixelSize: 10
            wrapMode: Text.Wrap
            Accessible.description: band.page.heroStatusHint
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: band.page.heroSummaryShowsMessage
            text: band.page.heroSummaryMessage
            color: band.page.secondaryColor
            font.family: Qt.application.font.family
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
    }
    }
}
