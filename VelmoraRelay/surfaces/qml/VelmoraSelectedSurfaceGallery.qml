import QtQuick
import Velmora.Surfaces

// One surface's tiles: the extra-large tile with the Wide tile below it across the top, then the
// large tile beside the medium tile and the small pair (one column below 574 points).
VelmoraHomeWidgetMasonryLayout {
    id: gallery

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property string rawID

    objectName: gallery.page.itemName("SelectedSurfaceGallery", gallery.rawID, "")
    spacing: 14
    minimumColumnWidth: 280

    Column {
        spacing: 14

        VelmoraHomeWidgetCatalogCard {
            width: parent.width
            page: gallery.page
            relayModel: gallery.relayModel
            surfaceID: gallery.surfaceID
            rawID: gallery.rawID
            size: "extraLarge"
        }
        VelmoraWideCatalogCard {
            width: parent.width
            page: gallery.page
            relayModel: gallery.relayModel
            surfaceID: gallery.surfaceID
            rawID: gallery.rawID
        }
    }
    VelmoraHomeWidgetCatalogCard {
        page: gallery.page
        relayModel: gallery.relayModel
        surfaceID: gallery.surfaceID
        rawID: gallery.rawID
        size: "medium"
    }
    VelmoraSelectedSmallSurfacePair {
        page: gallery.page
        relayModel: gallery.relayModel
        surfaceID: gallery.surfaceID
        rawID: gallery.rawID
    }
    VelmoraHomeWidgetCatalogCard {
        page: gallery.page
        relayModel: gallery.relayModel
        surfaceID: gallery.surfaceID
        rawID: gallery.rawID
        size: "large"
    }
}
