import QtQuick
import Velmora.App
import Velmora.Surfaces

// The Surfaces tab: the catalog's surfaces, their detail panel and the widget gallery, over the
// computer the window shows (the coordinator, or the window's display of another computer).
// Choosing a surface makes its variant the window's selected one; the previews' minute timeline
// sleeps while the window is hidden or minimised.
VelmoraSurfacesView {
    required property VelmoraMacMainWindowView view

    objectName: "VelmoraSurfacesPage"
    relayModel: view.pageRelayModel
    selectedVariantRawValue: view.selectedVariantRawValue
    selectedProviderRawValue: view.selectedProviderRawValue
    pageVisible: view.windowIsVisible
    // A clear band at the top for the window's buttons and toggles; the canvas reaches the edge.
    topInset: view.surfacesPageTopInset
    onSelectVariant: (raw) => view.selectedVariantRawValue = raw
}
