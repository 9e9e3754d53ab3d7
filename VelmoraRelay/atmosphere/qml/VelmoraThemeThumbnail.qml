import QtQuick
import Velmora.Atmosphere

// The still picture of a built-in shader effect, filling its frame (the card or chip around it
// cuts off the overflow); the placeholder while there is none. It takes no clicks.
Item {
    id: root
    objectName: "VelmoraThemeThumbnail"

    property string effectID: ""
    readonly property VelmoraThemeThumbnailModel model: thumbnail

    Accessible.ignored: true

    VelmoraThemeThumbnailModel {
        id: thumbnail
        effectID: root.effectID
    }

    Image {
        objectName: "VelmoraThemeThumbnailImage"
        anchors.fill: parent
        visible: thumbnail.showsImage
        source: thumbnail.imageSource
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
        smooth: true
    }

    Rectangle {
        objectName: "VelmoraThemeThumbnailPlaceholder"
        anchors.fill: parent
        visible: thumbnail.showsPlaceholder
        color: thumbnail.placeholderColor

        Image {
            anchors.centerIn: parent
            width: thumbnail.placeholderSymbolSize
            height: thumbnail.placeholderSymbolSize
            sourceSize.width: thumbnail.placeholderSymbolSize
            sourceSize.height: thumbnail.placeholderSymbolSize
            source: thumbnail.placeholderSymbol
        }
    }
}
