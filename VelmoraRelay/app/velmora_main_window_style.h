/*
 * Gives QML a singleton of fixed colours whose properties are constant, so bindings need no change
 * signal. The object holds no state, so C++ code can also make an instance of its own and call the
 * same getters. Some colours are opaque, while others are white or black with an alpha and so
 * depend on what lies beneath them.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The few colours of the main window's frame, its dark palette, its window buttons and its section
// toggles.
class VelmoraMainWindowStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    Q_PROPERTY(QColor controlBase READ controlBase CONSTANT)
    Q_PROPERTY(QColor controlAlternateBase READ controlAlternateBase CONSTANT)
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor toggleFill READ toggleFill CONSTANT)
    Q_PROPERTY(QColor toggleSelectedFill READ toggleSelectedFill CONSTANT)
    Q_PROPERTY(QColor togglePressedFill READ togglePressedFill CONSTANT)
    Q_PROPERTY(QColor toggleBorder READ toggleBorder CONSTANT)
    Q_PROPERTY(QColor windowButtonClose READ windowButtonClose CONSTANT)
    Q_PROPERTY(QColor windowButtonMiniaturize READ windowButtonMiniaturize CONSTANT)
    Q_PROPERTY(QColor windowButtonZoom READ windowButtonZoom CONSTANT)
    Q_PROPERTY(QColor windowButtonInactive READ windowButtonInactive CONSTANT)
    Q_PROPERTY(QColor windowButtonGlyph READ windowButtonGlyph CONSTANT)

public:
    using QObject::QObject;

    QColor canvas() const { return Qt::black; }
    QColor text() const { return Qt::white; }
    // White at 0.4 alpha: over the black canvas it comes out as a grey of about 102 of 255.
    QColor placeholderText() const { return QColor::fromRgbF(1, 1, 1, 0.4f); }
    QColor controlBase() const { return QColor(0x1c, 0x1c, 0x1e); }
    QColor controlAlternateBase() const { return QColor(0x2c, 0x2c, 0x2e); }
    QColor highlight() const { return QColor(0x0a, 0x84, 0xff); }
    // Over black this lifts each channel only to about 11 of 255.
    QColor sidebarBackground() const { return QColor::fromRgbF(1, 1, 1, 0.045f); }
    QColor divider() const { return QColor::fromRgbF(1, 1, 1, 0.1f); }
    // The three toggle fills differ only in alpha, 0.1, 0.28 and 0.38, which over black gives
    // greys of about 26, 71 and 97.
    QColor toggleFill() const { return QColor::fromRgbF(1, 1, 1, 0.1f); }
    QColor toggleSelectedFill() const { return QColor::fromRgbF(1, 1, 1, 0.28f); }
    QColor togglePressedFill() const { return QColor::fromRgbF(1, 1, 1, 0.38f); }
    QColor toggleBorder() const { return QColor::fromRgbF(1, 1, 1, 0.14f); }
    QColor windowButtonClose() const { return QColor(0xff, 0x5f, 0x57); }
    QColor windowButtonMiniaturize() const { return QColor(0xfe, 0xbc, 0x2e); }
    QColor windowButtonZoom() const { return QColor(0x28, 0xc8, 0x40); }
    QColor windowButtonInactive() const { return QColor(0x4a, 0x4a, 0x4c); }
    // Darkens the colour under it: over the close colour (255, 95, 87) it comes to about (115, 43,
    // 39).
    QColor windowButtonGlyph() const { return QColor::fromRgbF(0, 0, 0, 0.55f); }
};

} // namespace velmora
