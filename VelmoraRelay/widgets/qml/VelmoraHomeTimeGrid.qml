import QtQuick

// How long ago each of the six task slots changed, in slot order (the first cell belongs to the
// first beacon), two columns: an age text, or a faint dash for an empty slot.
Grid {
    id: grid
    objectName: "homeTimeGrid"

    // The view map of a VelmoraGlanceWidgetModel of the beacon times widget.
    property var view: ({})
    property string fontFamily

    columns: 2
    columnSpacing: grid.view.timeGridColumnSpacing
    rowSpacing: grid.view.timeGridRowSpacing

    Repeater {
        model: grid.view.cells
        delegate: Text {
            required property var modelData
            required property int index
            objectName: modelData.objectName
            width: grid.view.timeGridCellWidth
            text: modelData.text
            color: modelData.color
            font.family: grid.fontFamily
            font.pixelSize: grid.view.timeGridPointSize
            font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
