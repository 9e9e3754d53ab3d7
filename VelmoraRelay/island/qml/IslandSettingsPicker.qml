import QtQuick
import QtQuick.Controls

// A titled menu picker: the title as a caption above the menu (or beside it as its label).
Column {
    id: picker

    required property var style
    property string title
    property var options: []
    property int currentIndex: 0
    property string pickerObjectName
    signal chosen(int index)

    spacing: picker.style.columnTitleSpacing

    Text {
        text: picker.title
        color: picker.style.headingColor
        font.pixelSize: picker.style.captionSize
        font.weight: Font.DemiBold
    }
    ComboBox {
        objectName: picker.pickerObjectName
        width: picker.width
        model: picker.options
        currentIndex: picker.currentIndex
        font.pixelSize: picker.style.textSize
        Accessible.name: picker.title
        onActivated: index => picker.chosen(index)
    }
}
