/*
 * Draws a lane header's top row from prepared parts: a symbol image and two laid-out text lines.
 * The setters ignore unchanged values; otherwise they store the new one, rebuild the part that
 * depends on it, request a repaint and emit the matching signal. paint() only reads these parts,
 * so a new property that affects the image or the lines must rebuild them in its setter.
 */
#include "VelmoraRelay/board_views/velmora_board_lane_header_face.h"

#include "VelmoraRelay/board_views/velmora_face_painting.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image_cache.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QImage>
#include <QPainter>

namespace velmora {

using velmora_face_painting::centre;
using velmora_face_painting::paintPlacedRectangle;
using velmora_face_painting::SetLine;

namespace {

constexpr double kLaneSymbolSize = 14;
// The symbol occupies x 0 to 14, which leaves a gap of 8 before the title.
constexpr double kLaneTitleX = 22;
constexpr double kCountPaddingX = 8;
constexpr double kCountPaddingY = 3;

QFont laneTitleFont()
{
    QFont font = viewFont(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QFont laneCountFont() { return viewFont(12, QFont::Bold); }

} // namespace

struct VelmoraBoardLaneHeaderFace::Lines {
    Lines(const QString& title, const QString& count)
        : title(title, laneTitleFont())
        , count(count, laneCountFont())
    {
    }
    SetLine title;
    SetLine count;
};

VelmoraBoardLaneHeaderFace::VelmoraBoardLaneHeaderFace(QQuickItem* parent)
    : VelmoraWholePixelFace(parent)
{
    setImplicitHeight(kHeight);
    // paint() uses the lines without a null check, so they must exist from construction on, even
    // for empty texts.
    setLines();
}

// Defined here, where Lines is a complete type; the unique_ptr in the header could not delete it
// from the forward declaration alone.
VelmoraBoardLaneHeaderFace::~VelmoraBoardLaneHeaderFace() = default;

void VelmoraBoardLaneHeaderFace::setLook(QColor& member, const QColor& color)
{
    if (member == color)
        return;
    member = color;
    update();
    emit lookChanged();
}

void VelmoraBoardLaneHeaderFace::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    resetSymbol();
    update();
    emit lookChanged();
}

void VelmoraBoardLaneHeaderFace::setSymbolColor(const QColor& color)
{
    // The image is requested in a particular colour, so a new colour needs a new image, not just a
    // repaint. Checking here as well as in setLook() avoids that request when nothing changed.
    if (color == m_symbolColor)
        return;
    setLook(m_symbolColor, color);
    resetSymbol();
}

void VelmoraBoardLaneHeaderFace::setCountBackground(const QColor& color) { setLook(m_countBackground, color); }
void VelmoraBoardLaneHeaderFace::setTextColor(const QColor& color) { setLook(m_textColor, color); }

void VelmoraBoardLaneHeaderFace::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setLines();
    emit textsChanged();
}

void VelmoraBoardLaneHeaderFace::setCountText(const QString& text)
{
    if (text == m_countText)
        return;
    m_countText = text;
    setLines();
    emit textsChanged();
}

QString VelmoraBoardLaneHeaderFace::spokenText() const
{
    QStringList parts;
    for (const QString& part : {m_title, m_countText}) {
        // Empty parts are skipped so that no stray comma is spoken: "Ready" and "3" give "Ready,
        // 3", and a missing count gives just "Ready".
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

void VelmoraBoardLaneHeaderFace::resetSymbol()
{
    // Drawn at twice its size, as the symbol images ask for it.
    m_symbolImage = VelmoraSymbolImageCache::shared()->image(
        m_symbol, QSize(int(kLaneSymbolSize * 2), int(kLaneSymbolSize * 2)), m_symbolColor);
}

void VelmoraBoardLaneHeaderFace::setLines()
{
    // Both lines are rebuilt even if one text changed. The repaint is requested here, so the text
    // setters need not do it.
    m_lines = std::make_unique<Lines>(m_title, m_countText);
    update();
}

void VelmoraBoardLaneHeaderFace::paint(QPainter* painter) const
{
    const double middle = centre(kHeight);
    painter->setRenderHint(QPainter::Antialiasing, true);

    // Without an image the symbol's space stays blank and the title keeps its place.
    if (!m_symbolImage.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRectF(0, middle - centre(kLaneSymbolSize), kLaneSymbolSize, kLaneSymbolSize), m_symbolImage);
    }

    m_lines->title.draw(painter, QPointF(kLaneTitleX, middle - centre(m_lines->title.height())), m_textColor);

    // The count on its capsule, at the right.
    const double countWidth = m_lines->count.width() + 2 * kCountPaddingX;
    const double countHeight = m_lines->count.height() + 2 * kCountPaddingY;
    // The capsule grows leftwards from the item's right edge. A count 10 wide and 15 high gets a
    // capsule of 26 by 21, which starts at x 174 in an item 200 wide; half its height as the
    // radius rounds the ends fully.
    const QPointF capsule(width() - countWidth, middle - centre(countHeight));
    paintPlacedRectangle(painter, QRectF(capsule, QSizeF(countWidth, countHeight)), countHeight / 2,
                         m_countBackground, 0, QColor());
    m_lines->count.draw(painter,
                        capsule + QPointF(centre(countWidth) - centre(m_lines->count.width()),
                                          centre(countHeight) - centre(m_lines->count.height())),
                        m_textColor);
}

} // namespace velmora

#include "moc_velmora_board_lane_header_face.cpp"
