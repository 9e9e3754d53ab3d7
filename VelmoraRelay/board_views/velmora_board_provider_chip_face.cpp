/*
 * Draws a provider chip as a capsule holding an optional dot and a title, all described by one
 * variant map. Setting the map unpacks its fields into members, lays the title out again only when
 * its text differs, and derives the implicit size from the result. Painting then reads just those
 * members and the item's actual size, so each setter stores its values before it calls update().
 */
#include "VelmoraRelay/board_views/velmora_board_provider_chip_face.h"

#include "VelmoraRelay/board_views/velmora_face_painting.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QPainter>

#include <algorithm>

namespace velmora {

using velmora_face_painting::centre;
using velmora_face_painting::paintPlacedRectangle;
using velmora_face_painting::SetLine;

namespace {

constexpr double kChipDotSize = 7;
constexpr double kChipDotGap = 6;
constexpr double kChipPaddingX = 12;

} // namespace

struct VelmoraBoardProviderChipFace::Title {
    explicit Title(const QString& text)
        : line(text, viewFont(13, QFont::DemiBold))
    {
    }
    SetLine line;
};

VelmoraBoardProviderChipFace::VelmoraBoardProviderChipFace(QQuickItem* parent)
    : VelmoraWholePixelFace(parent)
    , m_title(std::make_unique<Title>(QString()))
{
    setImplicitSize(2 * kChipPaddingX, kHeight);
}

// Defaulted here rather than inline because destroying m_title needs the complete Title type,
// which is defined above.
VelmoraBoardProviderChipFace::~VelmoraBoardProviderChipFace() = default;

QVariant VelmoraBoardProviderChipFace::chip() const { return m_chip; }

void VelmoraBoardProviderChipFace::setChip(const QVariant& chip)
{
    const QVariantMap fields = chip.toMap();
    // An equal map stops here, so it causes no repaint and no signal.
    if (fields == m_chip)
        return;
    const QString title = fields.value(QStringLiteral("title")).toString();
    // Compares with the old map, so this has to come before m_chip is overwritten.
    if (title != m_chip.value(QStringLiteral("title")).toString() || m_chip.isEmpty())
        m_title = std::make_unique<Title>(title);
    m_chip = fields;
    m_fill = fields.value(QStringLiteral("fill")).value<QColor>();
    m_stroke = fields.value(QStringLiteral("stroke")).value<QColor>();
    m_showsDot = fields.value(QStringLiteral("showsDot")).toBool();
    m_dotColor = fields.value(QStringLiteral("dotColor")).value<QColor>();
    // With a dot and a title 50 wide the row is 7 + 6 + 50 = 63, and the implicit width 63 + 24 =
    // 87.
    const double rowWidth = (m_showsDot ? kChipDotSize + kChipDotGap : 0) + m_title->line.width();
    setImplicitSize(rowWidth + 2 * kChipPaddingX, kHeight);
    update();
    emit chipChanged();
}

void VelmoraBoardProviderChipFace::setTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
    // The text colour is announced through the same signal as the chip.
    emit chipChanged();
}

void VelmoraBoardProviderChipFace::paint(QPainter* painter) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    paintPlacedRectangle(painter, QRectF(0, 0, width(), height()), height() / 2, m_fill, 1, m_stroke,
                         drawsOnBackdrop() ? velmora_face_painting::Ground::painted : velmora_face_painting::Ground::clear);

    // The dot and the title in a row centred on the capsule; the dot centred on the row's height.
    const double titleX = m_showsDot ? kChipDotSize + kChipDotGap : 0;
    const double rowWidth = titleX + m_title->line.width();
    const double rowHeight = std::max(m_showsDot ? kChipDotSize : 0.0, m_title->line.height());
    // Uses the actual size, so a chip stretched beyond its implicit width keeps its row centred.
    const QPointF row(centre(width()) - centre(rowWidth), centre(height()) - centre(rowHeight));
    if (m_showsDot) {
        paintPlacedRectangle(painter, QRectF(row + QPointF(0, centre(rowHeight) - centre(kChipDotSize)), QSizeF(kChipDotSize, kChipDotSize)),
                             kChipDotSize / 2, m_dotColor, 0, QColor());
    }
    m_title->line.draw(painter, row + QPointF(titleX, 0), m_textColor);
}

} // namespace velmora

#include "moc_velmora_board_provider_chip_face.cpp"
