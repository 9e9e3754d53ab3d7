import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit

// A message's plate: its content (a column; children take its width) padded on an opaque dark
// fill with rounded corners, so that the message reads the same over any atmosphere or wallpaper.
Rectangle {
    id: backing
    default property alias content: column.data
    property alias spacing: column.spacing
    color: VelmoraMessageBackingStyle.fill
    radius: VelmoraMessageBackingStyle.radius
    implicitWidth: VelmoraMessageBackingStyle.paddedWidth(column.implicitWidth)
    implicitHeight: VelmoraMessageBackingStyle.paddedHeight(column.implicitHeight)

    ColumnLayout {
        id: column
        x: VelmoraMessageBackingStyle.horizontalPadding
        y: VelmoraMessageBackingStyle.verticalPadding
        width: VelmoraMessageBackingStyle.contentWidth(backing.width)
        spacing: 0
    }
}
