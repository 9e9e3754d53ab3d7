import QtQuick
import Velmora.Widgets

// The island's short trailing figure for a surface variant: the week's remaining share for the
// weekly usage widget, bold with the text size of a second caption. Other variants draw the
// island's compact counter, which is not part of this module: nothing is shown for them here.
Text {
    id: figure
    objectName: "summaryCompactTrailing"

    property QtObject relayModel
    property string variant
    readonly property alias viewModel: model

    VelmoraSummaryCompactTrailingModel {
        id: model
        publishedState: figure.relayModel?.publishedState ?? null
        variant: figure.variant
    }

    visible: model.showsFigure
    text: model.text
    color: model.color
    font.family: model.fontFamily
    font.pixelSize: model.pointSize
    font.bold: true
    maximumLineCount: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: model.accessibleName
}
