import QtQuick

// A heading above one presentation of a surface: the title (already in the chosen language) 6
// above the content, both on the leading edge; no inset, frame or background of its own.
Column {
    id: preview

    property string title
    property color titleColor
    property string fontFamily
    default property alias content: holder.data

    spacing: 6

    Text {
        objectName: "presentationPreviewTitle"
        text: preview.title
        color: preview.titleColor
        font.family: preview.fontFamily
        font.pixelSize: 12
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: preview.title
    }
    Item {
        id: holder
        objectName: "presentationPreviewContent"
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        width: implicitWidth
        height: implicitHeight
    }
}
