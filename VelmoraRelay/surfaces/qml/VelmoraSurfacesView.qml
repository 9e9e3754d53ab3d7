import QtQuick
import Velmora.ViewKit
import Velmora.Surfaces
import Velmora.Widgets

// The Surfaces page: the header, the surface chips by category, the "All Widgets" chip, then the
// detail panel of the displayed surface or the widget gallery, and the footnotes. One list view
// holds it all, so the gallery's sections are made only while they are in or near view.
Item {
    id: root
    objectName: "VelmoraSurfacesView"

    property QtObject relayModel
    property string selectedVariantRawValue
    property bool isApplyingVariant: false
    // The provider the previews show (an AgentProvider raw value).
    property string selectedProviderRawValue: "codex"
    // Whether the page is on screen; undefined counts as shown.
    property var pageVisible
    // A clear band above the content (the main window's title area).
    property real topInset: 0
    readonly property alias page: page
    readonly property alias list: list

    // Every preview on the page draws for the minute of the page's preview timeline.
    VelmoraEnvironment.drawnMoment: page.previewEpochSeconds

    signal selectVariant(string variantRawValue)
    signal openResetUtilities()

    VelmoraSurfacesPage {
        id: page
        surfaceViews: root.VelmoraWidgetEnvironment.surfaceViews
        selectedVariantRawValue: root.selectedVariantRawValue
        isApplyingVariant: root.isApplyingVariant
        selectedProviderRawValue: root.selectedProviderRawValue
        pageVisible: root.pageVisible
        onSelectVariantRequested: (raw) => root.selectVariant(raw)
        onOpenResetUtilitiesRequested: root.openResetUtilities()
    }

    Rectangle {
        anchors.fill: parent
        color: page.canvasColor
    }

    ListView {
        id: list
        objectName: "VelmoraSurfacesList"
        anchors.fill: parent
        anchors.topMargin: root.topInset
        clip: true
        // Each row keeps its own gap to the row above.
        spacing: 0
        // Rows within one screen above and below the view are kept made.
        cacheBuffer: list.height
        boundsBehavior: Flickable.StopAtBounds
        model: page.rows
        // Nothing is "current": a new row list keeps the view where the user scrolled it.
        currentIndex: -1
        highlightFollowsCurrentItem: false

        readonly property real columnX: page.columnX(list.width)
        readonly property real columnWidth: page.columnWidth(list.width)
        // The column's padding above the first row and below the last.
        topMargin: 20
        bottomMargin: 20

        // Each row is the page's file for its kind: the header with the chips, the detail panel,
        // the gallery's heading or one surface's section, and the footnotes.
        delegate: Item {
            id: row
            required property url view
            required property int surfaceID
            required property string rawID
            required property string displayName
            required property string rowObjectName
            required property real gapAbove

            objectName: row.rowObjectName
            width: list.width
            height: row.gapAbove + content.implicitHeight

            Loader {
                id: content
                x: list.columnX
                y: row.gapAbove
                width: list.columnWidth
                Component.onCompleted: setSource(row.view, {
                    page: page,
                    relayModel: Qt.binding(() => root.relayModel),
                    surfaceID: row.surfaceID,
                    rawID: row.rawID,
                    displayName: row.displayName
                })
            }
        }

    }
}
