import QtQuick
import QtQuick.Controls
import Velmora.Board

// One workflow lane: its header and a lazily built list of task cards, on its rounded surface
// (drawn opaque onto the page's plain background, translucent over the overview's).
VelmoraBoardLaneSurface {
    id: column

    required property VelmoraBoardLaneModel lane
    required property VelmoraBoardPageModel page
    required property VelmoraBoardButtonLook buttonLook

    objectName: lane.laneObjectName
    radius: 18
    color: page.laneBackground
    borderColor: lane.strokeColor
    backdrop: page.laneBackdrop

    Column {
        id: laneHeader
        objectName: column.lane.objectNames.header
        x: 12
        y: 12
        width: column.width - 24
        spacing: 7

        // The symbol, the title and the count, drawn as one item.
        VelmoraBoardLaneHeaderFace {
            objectName: column.lane.objectNames.count
            width: parent.width
            height: implicitHeight
            symbol: column.lane.symbol
            symbolColor: column.lane.color
            title: column.lane.title
            countText: column.lane.countText
            countBackground: column.lane.countBackground
            textColor: column.page.primaryTextColor
            Accessible.role: Accessible.StaticText
            Accessible.name: spokenText
        }

        Text {
            width: parent.width
            text: column.lane.subtitle
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Qt.application.font.family
            font.pixelSize: 11
            color: column.page.secondaryTextColor
        }
    }

    ListView {
        id: cards
        objectName: column.lane.objectNames.cards
        anchors.top: laneHeader.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        x: 12
        width: column.width - 24
        visible: !column.lane.isEmpty
        spacing: 10
        clip: true
        // Cards are built as they come into sight, none ahead of it.
        cacheBuffer: 0
        reuseItems: true
        // No current card: the list would keep it built, and culled out of sight, where its title
        // (drawn in the layer below, which a cull does not reach) would still show.
        currentIndex: -1
        model: column.lane.tasks
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: VelmoraBoardTaskCard {
            width: cards.width
            page: column.page
            buttonLook: column.buttonLook
            titleLayer: titles
        }

        // The cards' titles, above every card (the cards lie at z 1): drawn one after the other,
        // the renderer draws them together.
        Item {
            id: titles
            parent: cards.contentItem
            z: 2
        }
    }

    Column {
        objectName: column.lane.objectNames.empty
        visible: column.lane.isEmpty
        anchors.top: laneHeader.bottom
        anchors.topMargin: 12
        x: 12
        width: column.width - 24
        height: 130
        spacing: 9
        topPadding: 40
        VelmoraBoardSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "tray"
            color: column.page.tertiaryTextColor
            size: 22
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: column.page.noCardsText
            font.family: Qt.application.font.family
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: column.page.tertiaryTextColor
        }
    }
}
