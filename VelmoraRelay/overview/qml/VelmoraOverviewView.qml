import QtQuick
import Velmora.Overview

// The overview page: over the canvas backdrop, a vertically scrolling column of the hero section
// (the outlined masthead, a 72-point gap and the hero band) and the main column with the card
// arrangement. The page's view model (VelmoraOverviewPage) reads the coordinator and computes
// every text, size and place; this file lays them out.
Item {
    id: root
    objectName: "VelmoraOverviewView"

    // The coordinator (RelayViewModel), the stored layout, the selected provider, and whether the
    // window is shown and not minimised.
    property QtObject relayModel: null
    property string layoutRawValue: ""
    property string selectedProviderRawValue: "codex"
    property var windowActivity: undefined
    readonly property VelmoraOverviewPage model: page

    VelmoraOverviewPage {
        id: page
        relayModel: root.relayModel
        layoutRawValue: root.layoutRawValue
        selectedProviderRawValue: root.selectedProviderRawValue
        pageWidth: root.width
        pageHeight: root.height
        windowActivity: root.windowActivity
    }

    // The minute timeline: relative ages and reset times advance; it sleeps with the window.
    Timer {
        objectName: "VelmoraOverviewMinuteClock"
        interval: page.minuteInterval
        repeat: true
        running: page.windowActive
        onTriggered: page.refresh()
    }

    VelmoraOverviewBackground {
        anchors.fill: parent
        color: page.canvasColor
    }

    Flickable {
        id: scroll
        objectName: "VelmoraOverviewScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Accessible.role: Accessible.Pane

        Column {
            id: column
            width: scroll.width

            Column {
                id: hero
                objectName: "VelmoraOverviewHeroSection"
                width: column.width
                visible: page.heroVisible
                topPadding: page.heroTopPadding
                bottomPadding: 12
                leftPadding: page.heroHorizontalPadding

                VelmoraOutlinedMasthead {
                    objectName: "VelmoraOutlinedMasthead"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: implicitWidth
                    height: implicitHeight
                    title: page.mastheadTitle
                    enabled: false
                    Accessible.role: Accessible.Heading
                    Accessible.name: accessibleLabel
                }
                Item {
                    width: 1
                    height: 72
                    Accessible.ignored: true
                }
                VelmoraOverviewHeroBand {
                    width: page.heroContentWidth
                    height: implicitHeight
                    page: page
                }
            }

            Column {
                objectName: "VelmoraOverviewMainColumn"
                width: column.width
                topPadding: page.mainColumnTopPadding
                bottomPadding: 32
                leftPadding: page.contentX

                VelmoraOverviewCardGrid {
                    objectName: "velmora-overview-grid"
                    width: page.contentWidth
                    height: page.gridHeight
                    page: page
                    relayModel: root.relayModel
                }
            }
        }
    }
}
