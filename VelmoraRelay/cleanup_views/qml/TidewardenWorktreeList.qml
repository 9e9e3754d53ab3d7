import QtQuick
import Velmora.Cleanup

// A stage's worktree rows as tall as all of them, of which only the stretch inside the page's
// viewport is made: the list view inside stands where the viewport is and follows it as the page
// scrolls. Without a viewport (a negative `viewportHeight`) every row is made.
Item {
    id: area

    required property VelmoraTidewardenStageCardModel card
    required property VelmoraTidewardenWorktreeRowsModel rows
    required property Component delegate
    // The viewport's top below this list's top, and its height.
    property real viewportTop: 0
    property real viewportHeight: -1
    // Whether the list stands where its page places it: until then it makes no rows, as the
    // stretch of the viewport it would make them for is not the one it shows.
    property bool viewportPlaced: true

    readonly property var window: card.listWindow(viewportTop, viewportHeight, rows.contentHeight)

    implicitHeight: rows.contentHeight

    ListView {
        id: list
        y: area.window.y
        width: area.width
        height: area.window.height
        contentY: area.window.y
        interactive: false
        // No rows beyond the viewport's edges, and no current row kept once it has scrolled away.
        cacheBuffer: 0
        currentIndex: -1
        model: area.viewportPlaced ? area.rows : null
        delegate: area.delegate
    }
}
