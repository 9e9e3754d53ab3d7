import QtQuick

// One small view of the island (a ring, a counter, a glyph, ...) at the place its map gives; the
// view's file comes from the map as well. A new map of the same kind goes to the loaded view; a
// map of another kind loads that kind's view with it, so no view ever sees a map of another kind.
Loader {
    id: loader

    property var piece
    property string loadedSource

    objectName: loader.piece.objectName
    x: loader.piece.x
    y: loader.piece.y
    width: loader.piece.width
    height: loader.piece.height
    Accessible.name: loader.piece.accessibleName

    function sync() {
        const source = loader.piece.source.toString()
        if (source !== loader.loadedSource) {
            loader.loadedSource = source
            setSource(source, { "piece": loader.piece })
        } else if (loader.item !== null) {
            loader.item.piece = loader.piece
        }
    }
    onPieceChanged: sync()
    Component.onCompleted: sync()
}
