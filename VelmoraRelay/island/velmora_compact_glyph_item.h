#pragma once

// The drawn glyphs of the compact usage piece that are not plain bars or cells: the runway stroke,
// the orbit rings and the month of the billing heat map, each in the glyph's 24-point frame. The
// island preview model turns the usage glyph's content into a `VelmoraCompactGlyphDrawing`; the
// item draws it as one painted texture, so the piece keeps one scene-graph node whichever glyph it
// shows. The lock-screen card's soft shadow is a prepared blurred image drawn by a second item.

#include "VelmoraRelay/usage_views/codex_billing_heatmap.h"
#include "VelmoraRelay/usage_views/codex_orbit_budget.h"
#include "VelmoraRelay/usage_views/codex_runway_curve.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

struct CodexUsageCompactLeadingContent;
class VelmoraWidgetColorPreferences;

struct VelmoraCompactGlyphDrawing {
    // The runway stroke: the usage curve of the primary window across the frame.
    std::optional<CodexRunwayCurvePath> runway;
    QColor strokeColor;
    double strokeWidth = 2;
    // The orbit rings, outermost first, inside the frame.
    CodexRingStack rings;
    // The month glyph's day squares, today's outlined.
    QList<CodexBillingMonthGlyphSquare> squares;
    double squareRadius = 0.6;
    double todayStrokeWidth = 0.65;

    bool isEmpty() const { return !runway && rings.isEmpty() && squares.isEmpty(); }
    bool operator==(const VelmoraCompactGlyphDrawing&) const = default;
};

namespace velmora_island {

inline constexpr double kCompactGlyphSide = 24;
// The item reaches this far past the glyph's frame on every side, so that the runway's round caps
// and the rings' shadows at the frame's edge are drawn whole.
inline constexpr double kCompactGlyphOverhang = 1.5;

// What the glyph item draws for the leading content; empty for the glyphs the piece draws itself
// (lanes, day bars, cells, symbols).
VelmoraCompactGlyphDrawing compactGlyphDrawing(const CodexUsageCompactLeadingContent& content,
                                               const VelmoraWidgetColorPreferences& colors);

// A shadow of `color` under a rounded card of `cardSize` (device pixels) with corner radius
// `cornerRadius`, blurred like a Gaussian of standard deviation blurRadius / 2. The image is the
// card grown by `blurRadius` on every side, premultiplied.
QImage cardShadowImage(QSize cardSize, double cornerRadius, double blurRadius, const QColor& color);

} // namespace velmora_island

class VelmoraCompactGlyphItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A VelmoraCompactGlyphDrawing, as the preview model hands it over.
    Q_PROPERTY(QVariant drawing READ drawingValue WRITE setDrawingValue NOTIFY drawingChanged)

public:
    explicit VelmoraCompactGlyphItem(QQuickItem* parent = nullptr);

    QVariant drawingValue() const { return QVariant::fromValue(m_drawing); }
    void setDrawingValue(const QVariant& value);
    const VelmoraCompactGlyphDrawing& drawing() const { return m_drawing; }

    int paintCount() const { return m_paintCount; }
    void paint(QPainter* painter) override;

signals:
    void drawingChanged();

private:
    VelmoraCompactGlyphDrawing m_drawing;
    int m_paintCount = 0;
};

// The soft drop shadow of a card: sized to the card grown by `blurRadius` on every side, it draws
// the prepared blurred image, made again only when its size or inputs change.
class VelmoraCardShadowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY inputChanged)
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY inputChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputChanged)

public:
    explicit VelmoraCardShadowItem(QQuickItem* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // How often the blurred image was made (tests of the caching rule).
    int imageCount() const { return m_imageCount; }
    void paint(QPainter* painter) override;

signals:
    void inputChanged();

private:
    double m_cornerRadius = 0;
    double m_blurRadius = 0;
    QColor m_color = QColor(0, 0, 0, 0);
    QImage m_image;
    QSize m_imagePixels;
    int m_imageCount = 0;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::VelmoraCompactGlyphDrawing)
