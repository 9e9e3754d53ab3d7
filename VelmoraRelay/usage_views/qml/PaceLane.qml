import QtQuick
import Velmora.UsageViews

// One lane: the window's label and pace value over its bar, or (inline) label, bar and value side
// by side. One accessibility element with the lane's spoken summary.
Item {
    id: root

    property var lane
    property var styles
    property string fontFamily

    objectName: root.lane.objectNames.lane
    y: root.lane.y
    height: root.lane.height

    Accessible.role: Accessible.StaticText
    Accessible.name: root.lane.accessibilitySummary

    // The label row over the bar, centred in the lane.
    Column {
        visible: !root.lane.isInline
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: root.lane.rowToBarSpacing

        Item {
            id: labelRow
            width: parent.width
            height: label.implicitHeight

            Text {
                id: label
                objectName: root.lane.objectNames.label
                anchors.left: parent.left
                anchors.right: value.left
                anchors.rightMargin: 4
                text: root.lane.label
                color: root.styles.laneLabel
                font.family: root.fontFamily
                font.pixelSize: root.lane.labelPixelSize
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                id: value
                objectName: root.lane.objectNames.value
                anchors.right: parent.right
                anchors.baseline: label.baseline
                text: root.lane.valueText
                color: root.lane.color
                font.family: root.fontFamily
                font.pixelSize: 11
                font.bold: true
                maximumLineCount: 1
            }
        }
        CodexPaceLaneBarItem {
            objectName: root.lane.objectNames.bar
            width: parent.width
            height: root.lane.barHeight
            usedFraction: root.lane.usedFraction
            elapsedFraction: root.lane.elapsedFraction
            markerWidth: root.lane.markerWidth
            fillColor: root.lane.color
        }
    }

    // Inline: label, bar and value in one row.
    Item {
        visible: root.lane.isInline
        anchors.fill: parent

        Text {
            id: inlineLabel
            objectName: root.lane.objectNames.inlineLabel
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: root.lane.inlineLabelWidth
            text: root.lane.label
            color: root.styles.laneLabel
            font.family: root.fontFamily
            font.pixelSize: root.lane.labelPixelSize
            font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        CodexPaceLaneBarItem {
            objectName: root.lane.objectNames.inlineBar
            anchors.left: inlineLabel.right
            anchors.leftMargin: 6
            anchors.right: inlineValue.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: root.lane.barHeight
            usedFraction: root.lane.usedFraction
            elapsedFraction: root.lane.elapsedFraction
            markerWidth: root.lane.markerWidth
            fillColor: root.lane.color
        }
        Text {
            id: inlineValue
            objectName: root.lane.objectNames.inlineValue
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: root.lane.inlineValueWidth
            horizontalAlignment: Text.AlignRight
            text: root.lane.valueText
            color: root.lane.color
            font.family: root.fontFamily
            font.pixelSize: 11
            font.bold: true
            maximumLineCount: 1
        }
    }
}
