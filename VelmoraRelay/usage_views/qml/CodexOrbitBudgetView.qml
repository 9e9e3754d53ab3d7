import QtQuick
import Velmora.UsageViews

// The orbit budget inside a usage surface: the rings in their square, the weekly share over "Week"
// in the centre, and the session readout under the rings when the provider has one. Hidden from
// accessibility: the surface speaks for it.
Item {
    id: view
    objectName: "orbitBudgetView"

    required property QtObject viewModel
    readonly property var content: orbit.view
    Accessible.ignored: true
    implicitHeight: orbit.naturalHeight

    CodexOrbitBudgetViewModel {
        id: orbit
        snapshot: view.viewModel.drawnSnapshot
        width: view.width
        height: view.height
    }

    Item {
        id: ringSquare
        objectName: "orbitBudgetRings"
        x: view.content.ringX
        y: view.content.ringY
        width: view.content.ringDiameter
        height: view.content.ringDiameter

        CodexRingStackItem {
            objectName: "orbitBudgetRingItem"
            anchors.fill: parent
            anchors.margins: -orbit.ringsOverhang
            rings: orbit.rings
            overhang: orbit.ringsOverhang
        }

        Column {
            anchors.centerIn: parent
            spacing: 0
            Text {
                objectName: "orbitBudgetPercent"
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.content.centreText
                color: view.content.centreColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: view.content.percentFontSize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "orbitBudgetCaption"
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.content.captionText
                color: view.content.captionColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: view.content.captionFontSize
                font.weight: Font.Medium
            }
        }
    }

    Row {
        objectName: "orbitBudgetSession"
        visible: view.content.showsSession
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.top
        anchors.verticalCenterOffset: view.content.sessionCenterY
        spacing: view.content.sessionSpacing
        Text {
            objectName: "orbitBudgetSessionLabel"
            anchors.baseline: sessionValue.baseline
            text: view.content.sessionLabel
            color: view.content.sessionLabelColor
            font.family: view.viewModel.fontFamily
            font.pixelSize: view.content.captionFontSize
            font.weight: Font.Medium
        }
        Text {
            id: sessionValue
            objectName: "orbitBudgetSessionValue"
            text: view.content.sessionText
            color: view.content.sessionTextColor
            font.family: view.viewModel.fontFamily
            font.pixelSize: view.content.sessionFontSize
            font.weight: Font.DemiBold
        }
    }
}
