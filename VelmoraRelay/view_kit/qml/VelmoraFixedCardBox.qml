import QtQuick
import Velmora.ViewKit

// A card of a fixed size: takes the whole size it is given, shows its content framed to exactly
// that size from the top-leading corner, cuts what is larger at the edge (hard edge), and wears
// the container chrome (which clips again along the outline, antialiased). Content that fits is
// not clipped: a clip would keep the card's nodes in a batch group of their own, apart from those
// of the cards around it.
Item {
    id: box

    property velmoraShape shape: VelmoraGeometry.rectangle()
    property bool isPrimary: false
    default property alias content: frame.data

    VelmoraContainerChrome {
        anchors.fill: parent
        shape: box.shape
        isPrimary: box.isPrimary

        Item {
            id: frame
            objectName: "velmoraFixedCardFrame"
            x: 0
            y: 0
            width: box.width
            height: box.height
            clip: VelmoraGeometry.reachesPast(frame.childrenRect, frame.width, frame.height)
        }
    }
}
