import QtQuick
import Velmora.UsageViews

// A provider's quota windows as concentric rings: the title row, the primary window's share and
// label in the centre of the outer ring, one smaller ring per further window, and the footer; the
// compact list (16 points in) when there is no quota usage to draw.
Item {
    id: surface
    objectName: "quotaOrbitSurface"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias viewModel: quota
    readonly property var content: quota.orbitView
    property string fontFamily: Qt.application.font.family

    VelmoraQuotaViewModel {
        id: quota
        publishedState: surface.relayModel?.publishedState ?? null
        orbit: true
        family: surface.family
        width: surface.width
        height: surface.height
    }

    Item {
        anchors.fill: parent
        visible: quota.showsOrbit

        Item {
            objectName: "quotaOrbitHeader"
            x: surface.content.headerX
            y: surface.content.headerY
            width: surface.content.headerWidth
            height: surface.content.headerHeight
            Text {
                objectName: "quotaOrbitTitle"
                anchors.left: parent.left
                anchors.right: used.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: surface.content.titleText
                color: surface.content.headerColor
                font.family: surface.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                id: used
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: surface.content.usedText
                color: surface.content.headerColor
                font.family: surface.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }

        Item {
            objectName: "quotaOrbitRings"
            x: surface.content.ringX
            y: surface.content.ringY
            width: surface.content.ringSize
            height: surface.content.ringSize

            CodexRingStackItem {
                objectName: "quotaOrbitRingItem"
                anchors.fill: parent
                anchors.margins: -quota.ringsOverhang
                rings: quota.rings
                overhang: quota.ringsOverhang
            }
            Column {
                anchors.centerIn: parent
                width: surface.content.readoutWidth
                spacing: 1
                Text {
                    objectName: "quotaOrbitPercent"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: surface.content.percentText
                    color: surface.content.percentColor
                    font.family: surface.fontFamily
                    font.pixelSize: surface.content.percentFontSize
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: surface.content.percentMinimumFontSize
                    maximumLineCount: 1
                }
                Text {
                    objectName: "quotaOrbitLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: surface.content.primaryLabel
                    color: surface.content.usageColor
                    font.family: surface.fontFamily
                    font.pixelSize: surface.content.primaryLabelSize
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }

        Item {
            objectName: "quotaOrbitFooter"
            x: surface.content.footerX
            y: surface.content.footerY
            width: surface.content.footerWidth
            height: surface.content.footerHeight
            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: 4
                Repeater {
                    model: quota.footerLines
                    Text {
                        required property string modelData
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        color: surface.content.footerColor
                        font.family: surface.fontFamily
                        font.pixelSize: 11
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    QuotaWindowsList {
        objectName: "quotaOrbitFallback"
        visible: !quota.showsOrbit
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 16
        quotaModel: quota
        fontFamily: surface.fontFamily
    }
}
