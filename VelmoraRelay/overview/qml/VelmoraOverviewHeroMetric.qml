import QtQuick
import Velmora.Overview

// The big remaining-percentage figure: the number and its percent sign on one baseline, placed by
// the page's metric layout so that the number itself is centred.
Item {
    id: metric

    required property VelmoraOverviewPage page
    required property var content

    readonly property var layout: page.heroMetricLayout(number.implicitWidth, number.implicitHeight,
                                                        number.baselineOffset, percent.implicitWidth,
                                                        percent.implicitHeight, percent.baselineOffset)

    implicitWidth: layout.width
    implicitHeight: layout.height
    Accessible.role: Accessible.StaticText
    Accessible.name: content.accessibleLabel

    Text {
        id: number
        objectName: "VelmoraHeroPercentageNumber"
        x: metric.layout.numberX
        y: metric.layout.numberY
        text: metric.content.numberText
        color: metric.page.textColor
        font.family: Qt.application.font.family
        font.pixelSize: metric.content.numberPointSize
        font.weight: Font.ExtraLight
        Accessible.ignored: true
    }
    Text {
        id: percent
        objectName: "VelmoraHeroPercentageSign"
        x: metric.layout.percentX
        y: metric.layout.percentY
        text: metric.content.percentText
        color: metric.page.textColor
        font.family: Qt.application.font.family
        font.pixelSize: metric.content.percentPointSize
        font.weight: Font.Light
        Accessible.ignored: true
    }
}
