import QtQuick
import Velmora.Overview

// While the page is customised and something is hidden: a divider, the hero band's preview with
// its add button when the band is hidden, and the removed cards, packed, each with its add
// button (and its resize grip) over content that takes no taps.
Column {
    id: section
    objectName: "VelmoraOverviewAddWidgetsSection"

    required property VelmoraOverviewPage page
    property QtObject relayModel: null

    spacing: 16
    bottomPadding: 24
    Accessible.role: Accessible.Grouping

    Rectangle {
        width: section.width
        height: 1
        color: VelmoraOverviewChrome.divider
    }

    Item {
        objectName: "VelmoraOverviewHeroPreview"
        visible: section.page.showsHeroPreview
        width: section.width
        height: preview.implicitHeight

        Column {
            id: preview
            width: parent.width
            topPadding: 18
            bottomPadding: 12
            enabled: false

            VelmoraOutlinedMasthead {
                anchors.horizontalCenter: parent.horizontalCenter
                width: implicitWidth
                height: implicitHeight
                title: section.page.mastheadTitle
                enabled: false
            }
            Item {
                width: 1
                height: 72
            }
            VelmoraOverviewHeroBand {
                anchors.horizontalCenter: parent.horizontalCenter
                width: section.page.heroContentWidth
                height: implicitHeight
                page: section.page
            }
        }
        // Padded 16 points in from the corner, then overhanging it by 8.
        VelmoraOverviewAddButton {
            objectName: "VelmoraOverviewAdd-Hero"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 8
            anchors.topMargin: 8
            label: section.page.addHeroLabel
            onActivated: section.page.setHeroVisible(true)
        }
    }

    VelmoraCustomizableOverviewGrid {
        objectName: "VelmoraOverviewRemovedWidgetsGrid"
        visible: section.page.hasRemovedCards
        width: section.width
        height: section.page.removedGridHeight
        model: section.page.removedCards

        delegate: Item {
            id: cell

            required property int surfaceID
            required property string cardObjectName
            required property url viewUrl
            required property real cardX
            required property real cardY
            required property real cardWidth
            required property real cardHeight
            required property real cornerRadius
            required property bool isPrimary
            required property int family
            required property bool hasWidget
            required property string accessibleLabel
            required property string addObjectName
            required property string addLabel
            required property bool showsResizeHandle
            required property string resizeObjectName
            required property string resizeLabel
            required property string resizeToolTip
            required property string resizeValue
            required property bool isResizing

            objectName: cardObjectName
            x: cardX
            y: cardY
            width: cardWidth
            height: cardHeight
            Accessible.role: Accessible.Grouping
            Accessible.name: accessibleLabel

            VelmoraOverviewSurfaceCard {
                anchors.fill: parent
                // A removed card only shows what it would look like.
                enabled: false
                viewUrl: cell.viewUrl
                surfaceID: cell.surfaceID
                family: cell.family
                hasWidget: cell.hasWidget
                cornerRadius: cell.cornerRadius
                isPrimary: cell.isPrimary
                relayModel: section.relayModel
            }
            VelmoraOverviewAddButton {
                objectName: cell.addObjectName
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: -8
                anchors.topMargin: -8
                label: cell.addLabel
                onActivated: section.page.setSurfaceVisible(cell.surfaceID, true)
            }
            VelmoraOverviewResizeHandle {
                objectName: cell.resizeObjectName
                visible: cell.showsResizeHandle
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: -8
                anchors.bottomMargin: -8
                page: section.page
                surfaceID: cell.surfaceID
                label: cell.resizeLabel
                toolTip: cell.resizeToolTip
                value: cell.resizeValue
                resizing: cell.isResizing
            }
        }
    }
}
