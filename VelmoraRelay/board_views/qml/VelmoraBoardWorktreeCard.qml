import QtQuick
import Velmora.Board

// One worktree card: the fields the card layout shows in its five regions (top left and right,
// centre, bottom left and right) and, outside a bucket column, how the worktree was classified.
Rectangle {
    id: card

    required property VelmoraBoardPageModel page
    required property string worktreeId
    required property string cardObjectName
    required property string name
    required property string repository
    required property string branch
    required property string sizeText
    required property string badges
    required property string evidenceNote
    required property bool showsBranch
    required property bool showsBadges
    required property bool showsEvidenceNote
    required property var objectNames
    required property var regions
    required property bool showsNoFields
    required property bool topRightKeepsNaturalWidth
    required property bool bottomRightKeepsNaturalWidth
    required property var footer
    required property string noFieldsText
    required property string noFieldsObjectName

    objectName: cardObjectName
    Accessible.role: Accessible.Grouping
    Accessible.name: card.name
    height: card.page.cardHeightFor(body.height + 24, card.page.cardHeight)
    radius: 14
    color: page.cardBackground
    border.width: 1
    border.color: page.cardStroke
    clip: true

    component Region: Column {
        id: region
        property var fields: []
        property bool fillsWidth: true
        spacing: 4
        Repeater {
            model: region.fields
            delegate: VelmoraBoardCardFieldValue {
                required property var modelData
                page: card.page
                field: modelData
                width: card.page.cardFieldWidth(region.fillsWidth, region.width, naturalWidth)
            }
        }
    }

    // A right region is 40 % of the card, or the width of the size it alone shows.
    component RegionRow: Item {
        id: row
        property var leading: []
        property var trailing: []
        property string leadingName
        property string trailingName
        property bool trailingKeepsNaturalWidth: false
        readonly property real trailingWidth: card.page.cardTrailingRegionWidth(
                                                  row.trailing.length, row.trailingKeepsNaturalWidth,
                                                  trailingRegion.implicitWidth, row.width)
        visible: row.leading.length + row.trailing.length > 0
        height: card.page.cardRegionRowHeight(row.leading.length + row.trailing.length, leadingRegion.height,
                                              trailingRegion.height)
        Region {
            id: leadingRegion
            objectName: row.leadingName
            width: card.page.cardLeadingRegionWidth(row.width, row.trailingWidth, row.trailing.length)
            fields: row.leading
        }
        Region {
            id: trailingRegion
            objectName: row.trailingName
            anchors.right: parent.right
            width: row.trailingWidth
            fillsWidth: !row.trailingKeepsNaturalWidth
            fields: row.trailing
        }
    }

    Column {
        id: body
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        RegionRow {
            width: parent.width
            leading: card.regions.topLeft
            trailing: card.regions.topRight
            leadingName: card.objectNames.topLeft
            trailingName: card.objectNames.topRight
            trailingKeepsNaturalWidth: card.topRightKeepsNaturalWidth
        }
        Region {
            objectName: card.objectNames.center
            width: parent.width
            visible: card.regions.center.length > 0
            fields: card.regions.center
        }
        RegionRow {
            width: parent.width
            leading: card.regions.bottomLeft
            trailing: card.regions.bottomRight
            leadingName: card.objectNames.bottomLeft
            trailingName: card.objectNames.bottomRight
            trailingKeepsNaturalWidth: card.bottomRightKeepsNaturalWidth
        }
        Text {
            objectName: card.noFieldsObjectName
            visible: card.showsNoFields
            width: parent.width
            text: card.noFieldsText
            wrapMode: Text.Wrap
            font.family: Qt.application.font.family
            font.pixelSize: 12
            color: card.page.secondaryTextColor
        }
        Repeater {
            model: card.footer
            delegate: Row {
                required property var modelData
                x: modelData.indent
                width: body.width - x
                spacing: 6
                VelmoraBoardSymbol {
                    visible: parent.modelData.hasSymbol
                    y: 1
                    name: parent.modelData.symbol
                    color: card.page.secondaryTextColor
                    size: 11
                }
                Text {
                    width: parent.width - parent.modelData.textInset
                    text: parent.modelData.text
                    wrapMode: Text.Wrap
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: card.page.secondaryTextColor
                    Accessible.name: parent.modelData.accessibilityLabel
                }
            }
        }
    }
}
