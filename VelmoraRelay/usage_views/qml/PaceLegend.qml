import QtQuick

// "USED" beside a filled capsule and "TIME" beside a white marker: what the lanes' two marks mean.
Row {
    id: legend

    property var content
    property var styles
    property string fontFamily

    spacing: content.legendSpacing
    Accessible.role: Accessible.StaticText
    Accessible.name: content.legendAccessibleName

    Rectangle {
        objectName: "paceLegendSwatch"
        anchors.verticalCenter: parent.verticalCenter
        width: legend.content.legendSwatchWidth
        height: legend.content.legendSwatchHeight
        radius: legend.content.legendSwatchRadius
        gradient: Gradient {
            GradientStop { position: 0; color: legend.content.legendTop }
            GradientStop { position: 1; color: legend.content.legendBottom }
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: legend.content.legendUsed
        color: legend.styles.legend
        font.family: legend.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: legend.content.legendTracking
    }
    Rectangle {
        objectName: "paceLegendMarker"
        anchors.verticalCenter: parent.verticalCenter
        width: 1.5
        height: legend.content.legendMarkerHeight
        color: legend.styles.legendMarker
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: legend.content.legendTime
        color: legend.styles.legend
        font.family: legend.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: legend.content.legendTracking
    }
}
