import QtQuick
import Velmora.Island

// The island previews of one surface: the compact island (full and width limited) and the minimal
// island in a row, the expanded island under them, then the lock-screen Live Activity. The
// placement keeps only the Dynamic Island or the lock screen. Every text, colour and size comes
// from the view model.
Item {
    id: previews
    objectName: "islandSurfacePreviews"

    property QtObject relayModel
    // A VelmoraSurfaceID value.
    property int surfaceID: -1
    // A VelmoraHomeWidgetSize position; the previews have fixed sizes of their own.
    property int family: 0
    // "dynamicIsland", "lockScreen", or empty for both.
    property string placement
    // Heads the island presentations with their names (the surfaces page's detail panel).
    property bool titled: false
    readonly property alias viewModel: model

    implicitHeight: column.implicitHeight

    VelmoraIslandPreviewModel {
        id: model
        objectName: "islandPreviewModel"
        publishedState: previews.relayModel?.publishedState ?? null
        surfaceID: previews.surfaceID
        placement: previews.placement
        timelineActive: previews.visible && previews.Window.window !== null && previews.Window.window.visible
        expandedContentHeight: expanded.contentHeight
        lockScreenContentHeight: lockScreen.contentHeight
    }

    Column {
        id: column
        width: parent.width
        spacing: model.previewSpacing
        visible: model.hasView

        Row {
            objectName: "islandCompactRow"
            visible: model.showsDynamicIsland
            spacing: model.previewSpacing
            Column {
                spacing: model.titleSpacing
                IslandPreviewTitle {
                    objectName: "islandCompactTitle"
                    visible: previews.titled
                    text: model.compactTitle
                    color: model.titleColor
                    font.family: model.fontFamily
                }
                Row {
                    spacing: model.previewSpacing
                    CompactIslandPreview {
                        objectName: "compactIslandPreview"
                        content: model.compact
                    }
                    CompactIslandPreview {
                        objectName: "limitedCompactIslandPreview"
                        content: model.limitedCompact
                    }
                }
            }
            Column {
                spacing: model.titleSpacing
                IslandPreviewTitle {
                    objectName: "islandMinimalTitle"
                    visible: previews.titled
                    text: model.minimalTitle
                    color: model.titleColor
                    font.family: model.fontFamily
                }
                MinimalIslandPreview {
                    objectName: "minimalIslandPreview"
                    content: model.minimal
                }
            }
        }
        Column {
            width: column.width
            visible: model.showsDynamicIsland
            spacing: model.titleSpacing
            IslandPreviewTitle {
                objectName: "islandExpandedTitle"
                visible: previews.titled
                text: model.expandedTitle
                color: model.titleColor
                font.family: model.fontFamily
            }
            ExpandedIslandPreview {
                id: expanded
                objectName: "expandedIslandPreview"
                width: column.width
                content: model.expanded
                relayModel: previews.relayModel
            }
        }
        LockScreenPreview {
            id: lockScreen
            objectName: "lockScreenPreview"
            width: column.width
            visible: model.showsLockScreen
            content: model.lockScreen
            relayModel: previews.relayModel
        }
    }
}
