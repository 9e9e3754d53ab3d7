import QtQuick
import QtQuick.Layouts
import Velmora.Widgets

// The arrangement of the summary widgets (weekly usage, chat recency) inside the widget margins:
// the header, the large number with its caption, and the status line. Small and large widgets
// keep flexible space around the number; medium and extra large give it the middle.
VelmoraWidgetPadding {
    id: layout

    // The view map of a VelmoraGlanceWidgetModel of a summary widget.
    property var view: ({})
    property string fontFamily

    ColumnLayout {
        anchors.fill: parent
        spacing: layout.view.sectionSpacing

        // The header measures itself against the width it is given: the column sizes its frame.
        Item {
            Layout.fillWidth: true
            implicitHeight: header.height
            VelmoraWidgetHeader {
                id: header
                objectName: "summaryHeader"
                width: parent.width
                title: layout.view.header.title
                symbol: layout.view.header.symbol
                size: layout.view.header.size
                color: layout.view.header.color
                previousSize: layout.view.previousHeaderSize
            }
        }

        Item {
            objectName: "summaryTopSpace"
            visible: layout.view.isCompact
            Layout.fillHeight: true
            Layout.minimumHeight: layout.view.sectionSpacing
        }

        // The number over its caption, centred in the block; where the column is short of room
        // the number shrinks first.
        ColumnLayout {
            objectName: "summaryValueBlock"
            Layout.fillWidth: true
            Layout.fillHeight: layout.view.isWide
            Layout.minimumHeight: 0
            spacing: layout.view.valueSpacing

            Item { Layout.fillHeight: true }
            Text {
                objectName: "summaryValue"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: layout.view.valueSize
                Layout.maximumHeight: layout.view.valueSize
                Layout.minimumHeight: layout.view.valueMinimumSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: layout.view.valueText
                color: layout.view.valueColor
                font.family: layout.fontFamily
                font.pixelSize: layout.view.valueSize
                font.bold: true
                fontSizeMode: Text.Fit
                minimumPixelSize: layout.view.valueMinimumSize
                maximumLineCount: 1
            }
            Text {
                objectName: "summaryCaption"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: layout.view.captionText
                color: layout.view.secondaryColor
                font.family: layout.fontFamily
                font.pixelSize: layout.view.captionSize
                lineHeightMode: Text.FixedHeight
                lineHeight: layout.view.captionLineHeight
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Item { Layout.fillHeight: true }
        }

        Item {
            objectName: "summaryBottomSpace"
            visible: layout.view.isCompact
            Layout.fillHeight: true
            Layout.minimumHeight: layout.view.sectionSpacing
        }

        Text {
            objectName: "summaryFooter"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: layout.view.footerText
            color: layout.view.footerColor
            font.family: layout.fontFamily
            font.pixelSize: layout.view.footerSize
            lineHeightMode: Text.FixedHeight
            lineHeight: layout.view.footerLineHeight
            font.bold: true
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
