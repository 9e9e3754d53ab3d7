import QtQuick
import Velmora.Atmosphere

// The holographic weave background. Live, it is the weave's page in a web view of this process
// (VelmoraHolographicWeavePage.qml). Frozen, as the theme picker shows it, it is the same page
// drawn still by the preview helper process and shown as a picture
// (VelmoraHolographicWeavePreview), so that no web engine starts in the program for it. Either
// way it takes no pointer events and is hidden from accessibility.
Item {
    id: root
    objectName: "VelmoraHolographicWeaveBackground"

    // The still rendering (thumbnails); read when the background is made.
    property bool frozen: false
    property bool showsContent: false
    // The live page's surface; none while frozen.
    readonly property VelmoraHolographicWeaveSurface surface: live.item ? live.item.surface : null

    Accessible.ignored: true

    Loader {
        id: live
        anchors.fill: parent
        active: !root.frozen
        sourceComponent: VelmoraHolographicWeavePage {
            showsContent: root.showsContent
        }
    }

    Loader {
        objectName: "VelmoraHolographicWeaveStill"
        anchors.fill: parent
        active: root.frozen
        sourceComponent: VelmoraHolographicWeavePreview {
            objectName: "VelmoraHolographicWeavePreview"
            showsContent: root.showsContent
        }
    }
}
