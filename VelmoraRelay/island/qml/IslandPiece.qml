import QtQuick

// One small view of the island (a ring, a counter, a glyph, ...) at the place its map gives; the
// view's file comes from the map as well, and is loaded again only when the kind changes.
Loader {
    id: loader

    property var piece

    readonly property url pieceSource: loader.piece.source
    objectName: loader.piece.objectName
    x: loader.piece.x
    y: loader.piece.y
    width: loader.piece.width
    height: loader.piece.height
    Accessible.name: loader.piece.accessibleName

    onPieceSourceChanged: setSource(pieceSource, { "piece": loader.piece })
    Component.onCompleted: setSource(pieceSource, { "piece": loader.piece })

    Binding {
        when: loader.item !== null
        target: loader.item
        property: "piece"
        value: loader.piece
    }
}
