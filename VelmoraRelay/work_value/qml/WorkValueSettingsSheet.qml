import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.WorkValue

// The work value settings: the service and subscription pickers and the estimate card with its
// benchmark caption and source link. Every text, row and colour comes from the settings model;
// the host sets `relayModel` and whether the sheet draws its own heading.
ColumnLayout {
    id: sheet
    objectName: "WorkValue.Settings"

    property QtObject relayModel
    property bool showsHeading: true
    // Text colours of the sheet's ground, from its model.
    readonly property color textColor: settings.textColor
    readonly property color secondaryColor: settings.secondaryColor
    readonly property alias settings: settings

    spacing: 14

    VelmoraWorkValueSettings {
        id: settings
        publishedState: sheet.relayModel?.publishedState ?? null
        showsHeading: sheet.showsHeading
    }

    Text {
        objectName: "WorkValue.Heading"
        visible: settings.sheet.showsHeading
        text: settings.sheet.heading
        color: sheet.textColor
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "WorkValue.Summary"
        Layout.fillWidth: true
        text: settings.sheet.summary
        color: sheet.secondaryColor
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            text: settings.sheet.serviceLabel
            color: sheet.textColor
            font.pixelSize: 13
        }
        Item { Layout.fillWidth: true }
        ComboBox {
            objectName: "WorkValue.Service"
            Layout.preferredWidth: 220
            model: settings.sheet.services
            textRole: "title"
            valueRole: "value"
            currentIndex: settings.sheet.serviceIndex
            Accessible.name: settings.sheet.serviceLabel
            onActivated: index => settings.chooseService(settings.sheet.services[index].value)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            text: settings.sheet.planLabel
            color: sheet.textColor
            font.pixelSize: 13
        }
        Item { Layout.fillWidth: true }
        ComboBox {
            objectName: "WorkValue.Plan"
            Layout.preferredWidth: 220
            model: settings.sheet.plans
            textRole: "title"
            valueRole: "value"
            currentIndex: settings.sheet.planIndex
            Accessible.name: settings.sheet.planLabel
            onActivated: index => settings.choosePlan(settings.sheet.plans[index].value)
        }
    }

    Rectangle {
        objectName: "WorkValue.Card"
        Layout.fillWidth: true
        visible: settings.sheet.showsCard
        implicitHeight: card.implicitHeight + 28
        radius: 12
        color: settings.sheet.cardBackground

        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 14
            spacing: 6

            Text {
                objectName: "WorkValue.SelectedEstimate"
                Layout.fillWidth: true
                text: settings.sheet.value !== undefined ? settings.sheet.value : ""
                color: settings.sheet.tint
                font.pixelSize: 34
                font.weight: Font.Bold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 22
                maximumLineCount: 1
            }
            Text {
                objectName: "WorkValue.EstimateCaption"
                Layout.fillWidth: true
                text: settings.sheet.valueCaption !== undefined ? settings.sheet.valueCaption : ""
                color: sheet.secondaryColor
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "WorkValue.FixedRate"
                text: settings.sheet.rate !== undefined ? settings.sheet.rate : ""
                color: sheet.textColor
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "WorkValue.Allowance"
                visible: settings.sheet.showsAllowance === true
                text: settings.sheet.allowance !== undefined ? settings.sheet.allowance : ""
                color: sheet.secondaryColor
                font.pixelSize: 12
            }
        }
    }
    Text {
        objectName: "WorkValue.BenchmarkCaption"
        visible: settings.sheet.showsCard
        text: settings.sheet.benchmarkCaption !== undefined ? settings.sheet.benchmarkCaption : ""
        color: sheet.secondaryColor
        font.pixelSize: 12
    }
    Text {
        objectName: "WorkValue.Source"
        visible: settings.sheet.showsCard && settings.sheet.showsSource === true
        text: settings.sheet.sourceLink !== undefined ? settings.sheet.sourceLink : ""
        color: settings.sheet.tint
        font.pixelSize: 12
        Accessible.role: Accessible.Link
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: Qt.openUrlExternally(settings.sheet.sourceURL)
        }
    }
    Text {
        objectName: "WorkValue.LegacyNote"
        Layout.fillWidth: true
        visible: settings.sheet.showsCard && settings.sheet.showsLegacyNote === true
        text: settings.sheet.legacyNote !== undefined ? settings.sheet.legacyNote : ""
        color: sheet.secondaryColor
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "WorkValue.Footnote"
        Layout.fillWidth: true
        text: settings.sheet.footnote
        color: sheet.secondaryColor
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
}
