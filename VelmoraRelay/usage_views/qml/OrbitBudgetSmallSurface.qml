import QtQuick
import Velmora.UsageViews

// The small orbit budget of small widgets and cards: the header row, the weekly ring (and the
// session ring) with the weekly share over "Week", and the session readout, all scaled from a
// 170-point square to the size it is given.
Item {
    id: surface
    objectName: "orbitBudgetSmallSurface"

    // A CodexUsageSnapshot and its drawing time (whole epoch seconds).
    property var snapshot
    property double nowEpochSeconds: 0
    property string fontFamily: Qt.application.font.family
    readonly property alias viewModel: small
    readonly property var content: small.view

    VelmoraOrbitBudgetSmallSurfaceViewModel {
        id: small
        snapshot: surface.snapshot
        nowEpochSeconds: surface.nowEpochSeconds
        width: surface.width
        height: surface.height
    }

    Item {
        objectName: "orbitSmallHeader"
        x: surface.content.headerX
        y: surface.content.headerY
        width: surface.content.headerWidth
        height: surface.content.headerHeight

        Text {
            objectName: surface.content.headerObjectName
            visible: !surface.content.showsHeaderSymbol
            anchors.left: parent.left
            anchors.right: used.left
            anchors.rightMargin: surface.content.headerSpacing
            anchors.verticalCenter: parent.verticalCenter
            text: surface.content.headerText
            color: surface.content.headerColor
            font.family: surface.fontFamily
            font.pixelSize: surface.content.textFontSize
            font.weight: Font.Medium
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Image {
            objectName: "orbitSmallSymbol"
            visible: surface.content.showsHeaderSymbol
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: surface.content.textFontSize
            height: surface.content.textFontSize
            sourceSize.width: width
            sourceSize.height: height
            source: surface.content.headerSymbol
            opacity: surface.content.headerSymbolOpacity
        }
        Text {
            id: used
            objectName: "orbitSmallUsed"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: surface.content.usedText
            color: surface.content.headerColor
            font.family: surface.fontFamily
            font.pixelSize: surface.content.textFontSize
            font.weight: Font.Medium
        }
    }

    Item {
        objectName: "orbitSmallRings"
        x: surface.content.ringX
        y: surface.content.ringY
        width: surface.content.ringDiameter
        height: surface.content.ringDiameter

        CodexRingStackItem {
            anchors.fill: parent
            anchors.margins: -small.ringsOverhang
            rings: small.rings
            overhang: small.ringsOverhang
        }

        Column {
            anchors.centerIn: parent
            spacing: 0
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    id: digits
                    objectName: "orbitSmallPercent"
                    text: surface.content.percentDigits
                    color: surface.content.percentColor
                    font.family: surface.fontFamily
                    font.pixelSize: surface.content.percentFontSize
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "orbitSmallPercentSign"
                    visible: surface.content.showsPercentSign
                    anchors.baseline: digits.baseline
                    text: "%"
                    color: surface.content.percentSignColor
                    font.family: surface.fontFamily
                    font.pixelSize: surface.content.percentSignFontSize
                    font.weight: Font.Medium
                }
            }
            Text {
                objectName: "orbitSmallWeek"
                anchors.horizontalCenter: parent.horizontalCenter
                text: surface.content.weekText
                color: surface.content.weekColor
                font.family: surface.fontFamily
                font.pixelSize: surface.content.textFontSize
                font.weight: Font.Medium
            }
        }
    }

    Row {
        objectName: "orbitSmallSession"
        visible: surface.content.showsSession
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.top
        anchors.verticalCenterOffset: surface.content.sessionCenterY
        spacing: surface.content.sessionSpacing
        Text {
            anchors.baseline: sessionValue.baseline
            text: surface.content.sessionLabel
            color: surface.content.sessionLabelColor
            font.family: surface.fontFamily
            font.pixelSize: surface.content.textFontSize
            font.weight: Font.Medium
        }
        Text {
            id: sessionValue
            objectName: "orbitSmallSessionValue"
            text: surface.content.sessionText
            color: surface.content.sessionColor
            font.family: surface.fontFamily
            font.pixelSize: surface.content.sessionFontSize
            font.weight: Font.DemiBold
        }
    }
}
