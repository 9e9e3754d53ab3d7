/*
 * Paints the text lines and rounded rectangles that the board's faces are made of, reusing costly
 * pieces between faces. sharedLine() keeps laid-out lines by text and font, and cornerImage()
 * keeps small pictures of rounded corners by look; both stores are per thread, so they need no
 * lock. A rectangle is put together from corner pictures and plain fills that meet without
 * overlapping, so a translucent colour is not laid down twice. paintPlacedRectangle() moves the
 * painter to the wanted place and then calls paintRoundedRectangle(), which works in whole units.
 */
#include "VelmoraRelay/board_views/velmora_face_painting.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace velmora::velmora_face_painting {

SetLine::SetLine(const QString& text, const QFont& font)
    : layout(text, font)
{
    // The options must be in place before the layout begins, since the line is made and measured
    // by them.
    QTextOption option = layout.textOption();
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Keeps the shaped glyphs after layout, so repeated draws of a shared line do not shape the
    // text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    line = layout.createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        // With no wrapping and a practically unlimited width, the whole text stays on this one
        // line whatever its length.
        line.setLineWidth(FLT_MAX);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

void SetLine::draw(QPainter* painter, const QPointF& at, const QColor& color) const
{
    if (!line.isValid())
        return;
    // The pen is left set on the painter, so later drawing must choose its own, as each call of
    // draw() does.
    painter->setPen(color);
    line.draw(painter, at);
}

namespace {

// How many lines the shared set keeps with no face holding them.
constexpr qsizetype kKeptLines = 512;

// Both parts are needed: the same word in the bold 8 monogram font and in the regular 12 line font
// has different glyphs and widths.
struct LineKey {
    QString text;
    QFont font;
    bool operator==(const LineKey& other) const { return text == other.text && font == other.font; }
};

// Must use the same fields as the comparison, or equal keys could land in different buckets and be
// laid out again.
size_t qHash(const LineKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font); }

} // namespace

std::shared_ptr<const SetLine> sharedLine(const QString& text, const QFont& font)
{
    thread_local QHash<LineKey, std::shared_ptr<const SetLine>> lines;
    LineKey key{text, font};
    if (const auto found = lines.constFind(key); found != lines.constEnd())
        return *found;
    // Checked only when a new line is about to go in, so the set never holds more than 512. If 500
    // of 512 are still held by faces, the 12 others go and the set ends at 501.
    if (lines.size() >= kKeptLines) {
        // Let go of the lines no face holds; the faces keep theirs.
        lines.removeIf([](const auto& entry) { return entry.value().use_count() == 1; });
        // With every line still held, the set is emptied. The faces' own pointers keep their lines
        // alive; only the sharing with later requests is lost.
        if (lines.size() >= kKeptLines)
            lines.clear();
    }
    auto line = std::make_shared<const SetLine>(text, font);
    lines.insert(std::move(key), line);
    return line;
}

// Half of the extent, rounded up to a whole number when the extent is a whole odd one, so centred
// parts start on whole positions: 15 gives 8, 12 gives 6. Only the whole part decides: 15.5 gives
// 8.25.
double centre(double extent)
{
    const int whole = int(extent);
    return whole % 2 ? (extent + 1) / 2 : extent / 2;
}

namespace {

// The four corners of a rounded rectangle, drawn once for each look: the faces of a page share a
// few of them (every card's, every button's). Kept per thread, as faces are drawn on the thread
// that renders their window.
struct Corners {
    int radius = 0;
    double stroke = 0;
    quint64 fill = 0;
    quint64 pen = 0;
    bool outlined = false;
    QImage image;
};

constexpr int kKeptCorners = 32;

QImage cornerImage(int radius, double stroke, const QColor& fill, const QColor& pen, bool outlined)
{
    thread_local QList<Corners> kept;
    const quint64 fillRgba = fill.rgba64();
    // Without an outline the pen is not drawn, so it counts as 0 and rectangles that differ only
    // in an unused pen share one picture.
    const quint64 penRgba = outlined ? quint64(pen.rgba64()) : 0;
    for (const Corners& corners : std::as_const(kept)) {
        if (corners.radius == radius && corners.stroke == stroke && corners.fill == fillRgba && corners.pen == penRgba
            && corners.outlined == outlined)
            return corners.image;
    }
    QImage image(radius * 2, radius * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is copied into the list and returned.
        QPainter circle(&image);
        circle.setRenderHint(QPainter::Antialiasing);
        // The fill replaces the outline colour below it instead of blending with it, so a
        // translucent fill does not let the outline's colour through.
        circle.setCompositionMode(QPainter::CompositionMode_Source);
        circle.setPen(Qt::NoPen);
        const QRectF whole(0, 0, radius * 2, radius * 2);
        if (outlined) {
            circle.setBrush(pen);
            circle.drawRoundedRect(whole, radius, radius);
        }
        // A stroke as thick as the radius or thicker leaves no room for the fill, and the corners
        // are all outline.
        if (radius > stroke) {
            circle.setBrush(fill);
            // Qt limits the radius to half the side: with radius 14 and stroke 1, this is a circle
            // 26 across inside one of 28.
            circle.drawRoundedRect(whole.marginsRemoved(QMarginsF(stroke, stroke, stroke, stroke)), radius, radius);
        }
    }
    // The oldest entry goes first; a hit does not make an entry younger.
    if (kept.size() >= kKeptCorners)
        kept.removeFirst();
    kept.append({radius, stroke, fillRgba, penRgba, outlined, image});
    return image;
}

} // namespace

void paintRoundedRectangle(QPainter* painter, const QRect& rect, double wantedRadius, const QColor& fill, double penWidth,
                           const QColor& pen, Ground ground)
{
    // Never more than half the shorter side, then rounded down: a dot of 9 by 9 with a wanted
    // radius of 4.5 gets 4.
    const int radius = int(std::floor(std::min(std::min(rect.width(), rect.height()) * 0.5, wantedRadius)));
    // A fully transparent pen counts as no outline, so the fill reaches the edge instead of
    // leaving an empty rim.
    const bool outlined = penWidth > 0 && pen.alpha() > 0;
    const double stroke = outlined ? penWidth : 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double l = rect.x();
    const double t = rect.y();
    const double r = rect.x() + rect.width();
    const double b = rect.y() + rect.height();
    const auto fillIfValid = [&](const QRectF& area, const QColor& color) {
        // Strips that come out empty or reversed in a small rectangle are skipped, so the sums
        // below need no checks of their own.
        if (area.isValid())
            painter->fillRect(area, color);
    };
    if (outlined) {
        // Limited to half the size, so that opposite sides of a thick outline meet in the middle
        // and do not overlap.
        const double across = std::min(stroke, rect.width() * 0.5);
        const double down = std::min(stroke, rect.height() * 0.5);
        // An outline thicker than the corners needs its top and bottom in two steps. For radius 4
        // and stroke 6 on 40 by 40, the top runs from x 4 to 36 down to y 4, then from x 6 to 34
        // down to y 6, beside the side strips that start at y 4.
        if (across > radius) {
            fillIfValid(QRectF(QPointF(l + radius, t), QPointF(r - radius, t + radius)), pen);
            fillIfValid(QRectF(QPointF(l + across, t + radius), QPointF(r - across, t + down)), pen);
            fillIfValid(QRectF(QPointF(l + radius, b - radius), QPointF(r - radius, b)), pen);
            fillIfValid(QRectF(QPointF(l + across, b - down), QPointF(r - across, b - radius)), pen);
        } else {
            fillIfValid(QRectF(QPointF(l + radius, t), QPointF(r - radius, t + down)), pen);
            fillIfValid(QRectF(QPointF(l + radius, b - down), QPointF(r - radius, b)), pen);
        }
        fillIfValid(QRectF(QPointF(l, t + radius), QPointF(l + across, b - radius)), pen);
        fillIfValid(QRectF(QPointF(r - across, t + radius), QPointF(r, b - radius)), pen);
    }
    if (radius > 0) {
        const QImage corners = cornerImage(radius, stroke, fill, pen, outlined);
        // Holds only when both sides equal twice the radius, as the radius is at most half of
        // each: the shape is a full circle and the picture is drawn whole. Otherwise each quarter
        // goes to its own corner.
        if (radius * 2 >= rect.width() && radius * 2 >= rect.height()) {
            painter->drawImage(QRectF(rect), corners, QRectF(corners.rect()));
        } else {
            painter->drawImage(QRectF(QPointF(l, t), QPointF(l + radius, t + radius)), corners, QRectF(0, 0, radius, radius));
            painter->drawImage(QRectF(QPointF(r - radius, t), QPointF(r, t + radius)), corners, QRectF(radius, 0, radius, radius));
            painter->drawImage(QRectF(QPointF(l, b - radius), QPointF(l + radius, b)), corners, QRectF(0, radius, radius, radius));
            painter->drawImage(QRectF(QPointF(r - radius, b - radius), QPointF(r, b)), corners,
                               QRectF(radius, radius, radius, radius));
        }
    }
    QRectF inside = QRectF(rect).marginsRemoved(QMarginsF(stroke, stroke, stroke, stroke));
    // A stroke wider than half the rectangle would give a negative size here; 0 leaves nothing to
    // fill.
    inside.setWidth(std::max(0.0, inside.width()));
    inside.setHeight(std::max(0.0, inside.height()));
    const double innerRadius = std::max(0.0, radius - stroke);
    if (fill.alpha() > 0) {
        // The inside touches no pixel drawn above; on a clear ground the fill is its colour as it
        // stands, which a plain copy gives without blending.
        if (ground == Ground::clear)
            painter->setCompositionMode(QPainter::CompositionMode_Source);
        // A middle column of full height and two side bands that leave out the corner squares. For
        // 200 by 100 with radius 14 and stroke 1, the column covers x 14 to 186 and y 1 to 99, and
        // the left band x 1 to 14 and y 14 to 86.
        if (innerRadius > 0) {
            painter->fillRect(QRectF(QPointF(inside.x() + innerRadius, inside.y()),
                                     QPointF(inside.right() - innerRadius, inside.bottom())), fill);
            painter->fillRect(QRectF(QPointF(inside.x(), inside.y() + innerRadius),
                                     QPointF(inside.x() + innerRadius, inside.bottom() - innerRadius)), fill);
            painter->fillRect(QRectF(QPointF(inside.right() - innerRadius, inside.y() + innerRadius),
                                     QPointF(inside.right(), inside.bottom() - innerRadius)), fill);
        } else {
            painter->fillRect(inside, fill);
        }
    }
    // Also takes back the copy mode set for a clear ground, which would otherwise make later
    // drawing overwrite instead of blend.
    painter->restore();
}

void paintPlacedRectangle(QPainter* painter, const QRectF& place, double wantedRadius, const QColor& fill,
                          double penWidth, const QColor& pen, Ground ground)
{
    painter->save();
    painter->translate(place.topLeft());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The position lives in the painter's translation, so only the size is rounded here, and
    // outward: 10.2 by 9 becomes 11 by 9.
    paintRoundedRectangle(painter, QRectF(QPointF(0, 0), place.size()).toAlignedRect(), wantedRadius, fill, penWidth, pen,
                          ground);
    painter->restore();
}

} // namespace velmora::velmora_face_painting
