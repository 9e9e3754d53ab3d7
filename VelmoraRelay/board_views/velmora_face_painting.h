#pragma once

// Drawing helpers of the board's painted faces: a face draws in one item what plain Rectangle,
// Text and Image items drew, and these draw each part as the software scene graph draws that item,
// so that a face and the items it stands for come out the same on whole pixels.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace velmora::velmora_face_painting {

// One line of text set as a Text item sets it: design metrics, the leading counted in the line.
struct SetLine {
    SetLine(const QString& text, const QFont& font);
    double width() const { return line.isValid() ? line.naturalTextWidth() : 0; }
    double height() const { return line.isValid() ? line.height() : 0; }
    void draw(QPainter* painter, const QPointF& at, const QColor& color) const;

    QTextLayout layout;
    QTextLine line;
};

// The line of `text` in `font`, set once and shared by the faces that show it (the cards of a
// page repeat their providers' names, statuses, ages and button labels). A line is never changed
// once set; a face that shows another text takes another line. Set on the thread that lays the
// faces out; the lines set last stay kept for the next faces, the others while a face holds them.
std::shared_ptr<const SetLine> sharedLine(const QString& text, const QFont& font);

// Half an item's extent as centring anchors take it: an odd whole size is centred on the pixel
// after its middle, so that the item lands on whole pixels.
double centre(double extent);

// What lies under a rectangle when it is drawn: other paint, or nothing yet (a face's first
// rectangle on its cleared image), where its inside is copied rather than blended.
enum class Ground { painted, clear };

// A rounded rectangle drawn as the software scene graph draws a Rectangle item: the corners from
// an antialiased circle (outline colour, then the fill inside the outline), the straight edges and
// the inside as whole-pixel fills.
void paintRoundedRectangle(QPainter* painter, const QRect& rect, double wantedRadius, const QColor& fill, double penWidth,
                           const QColor& pen, Ground ground = Ground::painted);

// A Rectangle item at `place` in a face: drawn as the software scene graph draws the item, its
// size rounded up to whole pixels and the painter at the item's place, so that the edges land on
// the pixels the raster engine rounds the item's place in the window to.
void paintPlacedRectangle(QPainter* painter, const QRectF& place, double wantedRadius, const QColor& fill,
                          double penWidth, const QColor& pen, Ground ground = Ground::painted);

} // namespace velmora::velmora_face_painting
