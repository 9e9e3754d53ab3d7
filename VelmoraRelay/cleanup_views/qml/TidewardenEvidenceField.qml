import QtQuick
import Velmora.Cleanup

// One evidence field: its upper-case label over its value, which wraps onto as many lines as it needs.
Column {
    id: field

    required property VelmoraTidewardenEvidenceSectionModel evidence
    required property var entry

    objectName: entry.objectName
    spacing: evidence.labelValueSpacing

    Text {
        width: field.width
        text: field.entry.label
        wrapMode: Text.Wrap
        font.family: Qt.application.font.family
        font.pixelSize: field.evidence.fieldLabelSize
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        color: field.evidence.secondaryTextColor
    }
    Text {
        objectName: field.entry.valueObjectName
        width: field.width
        text: field.entry.value
        wrapMode: Text.Wrap
        font.family: Qt.application.font.family
        font.pixelSize: field.evidence.fieldValueSize
        color: field.evidence.primaryTextColor
    }
}
