import QtQuick
import QtQuick.Controls
import Velmora.Board

// One clean-up bucket column: the header card and a lazily built list of worktree cards.
Item {
    id: column

    required property VelmoraBoardBucketModel bucket
    required property VelmoraBoardPageModel page

    objectName: bucket.objectNames.column

    Rectangle {
        id: headerCard
        objectName: column.bucket.objectNames.header
        width: parent.width
        height: column.page.cardHeightFor(headerBody.height + 24, column.page.cardHeight)
        radius: 14
        color: column.page.bucketHeaderBackground
        border.width: 1
        border.color: column.bucket.strokeColor
        ToolTip.text: column.bucket.helpText
        ToolTip.visible: headerHover.hovered
        HoverHandler { id: headerHover }

        Column {
            id: headerBody
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 0

            Item {
                id: titleRow
                width: parent.width
                height: titleText.height
                Row {
                    spacing: 8
                    VelmoraBoardSymbol {
                        name: column.bucket.symbol
                        color: column.bucket.color
                        size: 15
                    }
                    Text {
                        id: titleText
                        width: headerBody.width - 50
                        text: column.bucket.title
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        font.family: Qt.application.font.family
                        font.pixelSize: 14
                        font.bold: true
                        font.letterSpacing: 1
                        color: column.page.primaryTextColor
                    }
                }
                ToolButton {
                    objectName: column.bucket.objectNames.help
                    anchors.right: parent.right
                    width: 20
                    height: 20
                    text: "ⓘ"
                    Accessible.name: column.bucket.helpButtonLabel
                    onClicked: column.page.presentedBucketHelp = column.bucket.rawValue
                }
            }

            Text {
                id: facts
                objectName: column.bucket.objectNames.sharedFacts
                visible: column.bucket.showsSharedFacts
                topPadding: 8
                width: parent.width
                text: column.bucket.sharedFactsText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font.family: Qt.application.font.family
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: column.bucket.color
            }

            Item {
                width: parent.width
                height: column.page.bucketHeaderSpacer(column.page.cardHeight, titleRow.height,
                                                       column.bucket.showsSharedFacts, facts.height, sizeRow.height)
            }

            Item {
                id: sizeRow
                objectName: column.bucket.objectNames.sizeRow
                width: parent.width
                height: sizeBlock.height
                Column {
                    id: sizeBlock
                    spacing: 3
                    Text {
                        text: column.page.totalSizeCaption
                        font.family: Qt.application.font.family
                        font.pixelSize: 11
                        font.bold: true
                        font.letterSpacing: 0.8
                        color: column.page.secondaryTextColor
                    }
                    Text {
                        objectName: column.bucket.objectNames.size
                        text: column.bucket.sizeText
                        Accessible.name: column.bucket.sizeAccessibilityLabel
                        font.family: Qt.application.font.family
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: column.page.primaryTextColor
                    }
                }
                Column {
                    anchors.right: parent.right
                    anchors.bottom: sizeBlock.bottom
                    spacing: 3
                    Text {
                        anchors.right: parent.right
                        text: column.page.cardsCaption
                        font.family: Qt.application.font.family
                        font.pixelSize: 11
                        font.bold: true
                        font.letterSpacing: 0.8
                        color: column.page.secondaryTextColor
                    }
                    Text {
                        objectName: column.bucket.objectNames.count
                        anchors.right: parent.right
                        text: column.bucket.countText
                        Accessible.name: column.bucket.countAccessibilityLabel
                        font.family: Qt.application.font.family
                        font.pixelSize: 20
                        font.bold: true
                        color: column.page.primaryTextColor
                    }
                }
            }
        }
    }

    Popup {
        objectName: column.bucket.objectNames.helpPopover
        y: headerCard.height + 4
        width: 280
        padding: 16
        visible: column.bucket.isHelpPresented
        onClosed: column.page.dismissBucketHelp(column.bucket.rawValue)
        background: Rectangle { color: column.page.popoverBackground; radius: 10 }
        contentItem: Column {
            spacing: 10
            Text {
                width: 248
                text: column.bucket.plainTitle
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: column.page.primaryTextColor
            }
            Text {
                width: 248
                text: column.bucket.helpText
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 13
                color: column.page.primaryTextColor
            }
            Text {
                width: 248
                text: column.bucket.sizeHelp
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: 12
                color: column.page.secondaryTextColor
            }
        }
    }

    ListView {
        id: cards
        objectName: column.bucket.objectNames.cards
        anchors.top: headerCard.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !column.bucket.isEmpty
        spacing: 10
        clip: true
        reuseItems: true
        model: column.bucket.worktrees
        delegate: VelmoraBoardWorktreeCard {
            width: cards.width
            page: column.page
        }
    }
}
