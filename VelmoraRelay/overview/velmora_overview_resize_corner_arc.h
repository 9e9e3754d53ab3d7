#pragma once

// The resize grip's drawing: a quarter arc of radius 18 around the point 14 points right of and
// below the item's top-left corner, facing its bottom-right corner, stroked three times with round
// caps (a dark rim, the frosted body, a faint highlight). One painted node, drawn again only when
// its size changes.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace velmora {

class VelmoraOverviewResizeCornerArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    struct Stroke {
        QColor color;
        double lineWidth = 0;
        bool operator==(const Stroke&) const = default;
    };

    explicit VelmoraOverviewResizeCornerArc(QQuickItem* parent = nullptr);

    // The arc for a rectangle, from angle 0 (18 points right of the centre) to 90 degrees (18 points
    // below it).
    static QPainterPath arc(const QRectF& rect);
    // Back to front: black at 24 % 12 wide, the frosted material 10 wide, white at 6 % 8 wide.
    static const QList<Stroke>& strokes();

    void paint(QPainter* painter) override;
};

// The fixed colours of the overview's corner controls and bars (the chromes keep their light
// look on any background).
class VelmoraOverviewChrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The circular chrome: frosted fill, a white tint of 6 %, a black rim of 20 %, a white inner
    // rim of 42 %, the mark in black at 88 %, the shadow in black at 28 %.
    Q_PROPERTY(QColor frostedFill READ frostedFill CONSTANT)
    Q_PROPERTY(QColor tint READ tint CONSTANT)
    Q_PROPERTY(QColor outerRim READ outerRim CONSTANT)
    Q_PROPERTY(QColor innerRim READ innerRim CONSTANT)
    Q_PROPERTY(QColor mark READ mark CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    // The add button: the regular material, its white rim at 32 % and the plus.
    Q_PROPERTY(QColor addFill READ addFill CONSTANT)
    Q_PROPERTY(QColor addRim READ addRim CONSTANT)
    Q_PROPERTY(QColor addMark READ addMark CONSTANT)
    // The dragged card's shadow, the options panel's material, rim and shadow.
    Q_PROPERTY(QColor dragShadow READ dragShadow CONSTANT)
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)
    Q_PROPERTY(QColor panelRim READ panelRim CONSTANT)
    Q_PROPERTY(QColor panelShadow READ panelShadow CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor buttonFill READ buttonFill CONSTANT)
    Q_PROPERTY(QColor buttonText READ buttonText CONSTANT)
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    // Symbols: the pencil and the plus in their colours, the checkmark in the accent.
    Q_PROPERTY(QUrl pencilIcon READ pencilIcon CONSTANT)
    Q_PROPERTY(QUrl plusIcon READ plusIcon CONSTANT)
    Q_PROPERTY(QUrl checkIcon READ checkIcon CONSTANT)
    Q_PROPERTY(QColor clear READ clear CONSTANT)
    // How far a card's remove button overhangs the card's top-leading corner, across and up.
    Q_PROPERTY(double cardRemoveOverhang READ cardRemoveOverhang CONSTANT)

public:
    using QObject::QObject;
    static QColor frostedFill();
    static QColor tint();
    static QColor outerRim();
    static QColor innerRim();
    static QColor mark();
    static QColor shadow();
    static QColor addFill();
    static QColor addRim();
    static QColor addMark();
    static QColor dragShadow();
    static QColor panelFill();
    static QColor panelRim();
    static QColor panelShadow();
    static QColor divider();
    static QColor buttonFill();
    static QColor buttonText();
    static QColor focusRing();
    static QUrl pencilIcon();
    static QUrl plusIcon();
    static QUrl checkIcon();
    static QColor clear() { return Qt::transparent; }
    // The button's 44-point square sits 2 points beyond the corner each way, so its 32-point disc
    // reaches 14 points into the card: short of the widget margins, where a widget's title begins,
    // and of the small orbit budget's title in the top band, 12 points in and 7 down. A title
    // without a symbol stays readable while the card is customised (with 8 points, the disc
    // reaching 30 points in would cover its first letters).
    static double cardRemoveOverhang() { return 24; }
    // A corner control grows to 1.08 while hovered or dragged.
    Q_INVOKABLE static double hoverScale(bool hovered) { return hovered ? 1.08 : 1.0; }
    // A disabled button is drawn at 45 %, a disabled option row at 58 % (its own opacity).
    Q_INVOKABLE static double enabledOpacity(bool enabled) { return enabled ? 1.0 : 0.45; }
    // An allowance option row: its label with 6 points above and below, at least 34 points.
    Q_INVOKABLE static double optionRowHeight(double labelHeight) { return std::max(34.0, labelHeight + 12); }
};

} // namespace velmora
