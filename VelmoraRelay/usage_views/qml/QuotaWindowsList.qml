import QtQuick
import QtQuick.Layouts

// The list of a provider's quota windows as a quota view model publishes it: the title, one row
// per window (label, usage text, progress bar and, in the full form, the reset and expiry times),
// the count left out and the update line; or the reason there is no usage.
ColumnLayout {
    id: list
    objectName: "ProviderQuotaWindows"

    required property QtObject quotaModel
    property string fontFamily: Qt.application.font.family
    readonly property var content: quotaModel.list

    spacing: content.spacing

    Text {
        objectName: "quotaTitle"
        Layout.fillWidth: true
        text: list.content.title
        color: list.content.primaryColor
        font.family: list.fontFamily
        font.pixelSize: list.content.titlePointSize
        font.weight: list.content.titleWeight
        maximumLineCount: 1
        elide: Text.ElideRight
    }

    Repeater {
        model: list.quotaModel.rows
        ColumnLayout {
            id: row
            required property var modelData
            objectName: modelData.objectName
            Layout.fillWidth: true
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.accessibleName

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                    text: row.modelData.label
                    color: list.content.primaryColor
                    font.family: list.fontFamily
                    font.pixelSize: 12
                    maximumLineCount: list.content.labelLines
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "quotaUsage"
                    Layout.alignment: Qt.AlignBaseline
                    text: row.modelData.usageText
                    color: list.content.primaryColor
                    font.family: list.fontFamily
                    font.pixelSize: 12
                }
            }
            Rectangle {
                objectName: "quotaBar"
                Layout.fillWidth: true
                implicitHeight: 4
                radius: 2
                color: list.content.trackColor
                Rectangle {
                    objectName: "quotaBarFill"
                    width: parent.width * row.modelData.progress
                    height: parent.height
                    radius: 2
                    color: list.content.barColor
                }
            }
            Text {
                objectName: "quotaResets"
                visible: row.modelData.showsReset
                text: row.modelData.resetText
                color: list.content.secondaryColor
                font.family: list.fontFamily
                font.pixelSize: 11
            }
            Text {
                objectName: "quotaExpires"
                visible: row.modelData.showsExpiry
                text: row.modelData.expiryText
                color: list.content.secondaryColor
                font.family: list.fontFamily
                font.pixelSize: 11
            }
        }
    }

    Text {
        objectName: "quotaMore"
        visible: list.content.showsMore
        text: list.content.moreText
        color: list.content.secondaryColor
        font.family: list.fontFamily
        font.pixelSize: 11
    }
    Text {
        objectName: "quotaUpdated"
        visible: list.content.hasUsage
        text: list.content.updateText
        color: list.content.secondaryColor
        font.family: list.fontFamily
        font.pixelSize: 11
    }
    Text {
        objectName: "quotaMessage"
        visible: !list.content.hasUsage
        Layout.fillWidth: true
        text: list.content.message
        color: list.content.secondaryColor
        font.family: list.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
