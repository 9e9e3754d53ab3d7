#pragma once

// The plate a message is drawn on where it would otherwise lie straight over the window's
// atmosphere or wallpaper (or over a translucent card on them): an opaque dark fill, so that a
// message in the colour of its kind (progress, success, warning, error) keeps its contrast whatever
// shows behind the page. `VelmoraMessageBacking` (QML) draws it around its content.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraMessageBackingStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor fill READ fill CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding CONSTANT)
    Q_PROPERTY(double verticalPadding READ verticalPadding CONSTANT)

public:
    using QObject::QObject;

    // Opaque: a card's look over the canvas.
    static QColor fill();
    static double radius() { return 8; }
    static double horizontalPadding() { return 10; }
    static double verticalPadding() { return 7; }

    // The plate's size around content of the given size.
    Q_INVOKABLE static double paddedWidth(double content) { return content + 2 * horizontalPadding(); }
    Q_INVOKABLE static double paddedHeight(double content) { return content + 2 * verticalPadding(); }
    // The content's width inside a plate of the given width.
    Q_INVOKABLE static double contentWidth(double plate) { return plate - 2 * horizontalPadding(); }
};

} // namespace velmora
