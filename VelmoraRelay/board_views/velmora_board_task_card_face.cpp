#include "VelmoraRelay/board_views/velmora_board_task_card_face.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image_cache.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr double kPadding = 12;
constexpr double kBadgeSize = 15;
constexpr double kBadgeRadius = 4;
constexpr double kBadgeStroke = 0.5;
constexpr double kTextX = kPadding + 24;
constexpr double kProviderGap = 3;
constexpr double kLineSpacing = 11;
constexpr double kDotSize = 9;
constexpr double kDotY = kPadding + 4;
constexpr double kSymbolSize = 12;
constexpr double kStatusTextX = kPadding + 17;
constexpr double kCardRadius = 14;

QFont monogramFont() { return viewFont(8, QFont::Bold); }
QFont lineFont() { return viewFont(12); }

// One line of text set as a Text item sets it: design metrics, the leading counted in the line.
struct SetLine {
    explicit SetLine(const QString& text, const QFont& font)
        : layout(text, font)
    {
        QTextOption option = layout.textOption();
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(FLT_MAX);
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
    }
    double width() const { return line.isValid() ? line.naturalTextWidth() : 0; }
    double height() const { return line.isValid() ? line.height() : 0; }
    void draw(QPainter* painter, const QPointF& at, const QColor& color)
    {
        if (!line.isValid())
            return;
        painter->setPen(color);
        line.draw(painter, at);
    }

    QTextLayout layout;
    QTextLine line;
};

// Half an item's extent as centring anchors take it: an odd whole size is centred on the pixel
// after its middle, so that the item lands on whole pixels.
double centre(double extent)
{
    const int whole = int(extent);
    return whole % 2 ? (extent + 1) / 2 : extent / 2;
}

// A rounded rectangle drawn as the software scene graph draws a Rectangle item: the corners from
// an antialiased circle (outline colour, then the fill inside the outline), the straight edges and
// the inside as whole-pixel fills. On whole pixels a card drawn by its face and one drawn from
// Rectangle items come out the same.
void paintRoundedRectangle(QPainter* painter, const QRect& rect, double wantedRadius, const QColor& fill, double penWidth,
                           const QColor& pen)
{
    const int radius = int(std::floor(std::min(std::min(rect.width(), rect.height()) * 0.5, wantedRadius)));
    const bool outlined = penWidth > 0 && pen.alpha() > 0;
    const double stroke = outlined ? penWidth : 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double l = rect.x();
    const double t = rect.y();
    const double r = rect.x() + rect.width();
    const double b = rect.y() + rect.height();
    const auto fillIfValid = [&](const QRectF& area, const QColor& color) {
        if (area.isValid())
            painter->fillRect(area, color);
    };
    if (outlined) {
        const double across = std::min(stroke, rect.width() * 0.5);
        const double down = std::min(stroke, rect.height() * 0.5);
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
        QImage corners(radius * 2, radius * 2, QImage::Format_ARGB32_Premultiplied);
        corners.fill(Qt::transparent);
        {
            QPainter circle(&corners);
            circle.setRenderHint(QPainter::Antialiasing);
            circle.setCompositionMode(QPainter::CompositionMode_Source);
            circle.setPen(Qt::NoPen);
            const QRectF whole(0, 0, radius * 2, radius * 2);
            if (outlined) {
                circle.setBrush(pen);
                circle.drawRoundedRect(whole, radius, radius);
            }
            if (radius > stroke) {
                circle.setBrush(fill);
                circle.drawRoundedRect(whole.marginsRemoved(QMarginsF(stroke, stroke, stroke, stroke)), radius, radius);
            }
        }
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
    inside.setWidth(std::max(0.0, inside.width()));
    inside.setHeight(std::max(0.0, inside.height()));
    const double innerRadius = std::max(0.0, radius - stroke);
    if (fill.alpha() > 0) {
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
    painter->restore();
}

// The status symbol drawn at twice its size, as the symbol images ask for it (the image the
// board's Image items show for it too).
QImage symbolImage(const QString& name, const QColor& color)
{
    return VelmoraSymbolImageCache::shared()->image(name, QSize(int(kSymbolSize * 2), int(kSymbolSize * 2)), color);
}

} // namespace

struct VelmoraBoardTaskCardFace::Lines {
    Lines(const VelmoraTaskCard& card)
        : monogram(card.providerMonogram, monogramFont())
        , provider(card.providerName, lineFont())
        , status(card.statusLabel, lineFont())
        , age(card.ageText, lineFont())
    {
    }
    SetLine monogram;
    SetLine provider;
    SetLine status;
    SetLine age;
};

double VelmoraTaskCardFaceGeometry::providerLineY(double titleHeight) const
{
    return kPadding + titleHeight + kProviderGap;
}

double VelmoraTaskCardFaceGeometry::statusLineY(double titleHeight) const
{
    return providerLineY(titleHeight) + providerLineHeight + kLineSpacing;
}

double VelmoraTaskCardFaceGeometry::actionsY(double titleHeight) const
{
    return statusLineY(titleHeight) + statusLineHeight + kLineSpacing;
}

double VelmoraTaskCardFaceGeometry::height(double titleHeight, double actionsHeight) const
{
    const double lines = statusLineY(titleHeight) + statusLineHeight;
    return (actionsHeight > 0 ? lines + kLineSpacing + actionsHeight : lines) + kPadding;
}

VelmoraBoardTaskCardFace::VelmoraBoardTaskCardFace(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    relayout();
}

VelmoraBoardTaskCardFace::~VelmoraBoardTaskCardFace() = default;

void VelmoraBoardTaskCardFace::setCard(const QVariant& card)
{
    const VelmoraTaskCard value = card.value<VelmoraTaskCard>();
    if (value == m_card)
        return;
    m_card = value;
    relayout();
    emit cardChanged();
}

QString VelmoraBoardTaskCardFace::spokenText() const
{
    QStringList parts;
    for (const QString& part : {m_card.providerName, m_card.statusLabel, m_card.ageText}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

void VelmoraBoardTaskCardFace::setTitleHeight(double height)
{
    if (height == m_titleHeight)
        return;
    m_titleHeight = height;
    replace();
    emit titleHeightChanged();
}

void VelmoraBoardTaskCardFace::setActionsHeight(double height)
{
    if (height == m_actionsHeight)
        return;
    m_actionsHeight = height;
    replace();
    emit actionsHeightChanged();
}

void VelmoraBoardTaskCardFace::setColour(QColor& member, const QColor& color)
{
    if (member == color)
        return;
    member = color;
    update();
    emit coloursChanged();
}

void VelmoraBoardTaskCardFace::setSurfaceColor(const QColor& color) { setColour(m_surfaceColor, color); }
void VelmoraBoardTaskCardFace::setStrokeColor(const QColor& color) { setColour(m_strokeColor, color); }
void VelmoraBoardTaskCardFace::setBadgeFillColor(const QColor& color) { setColour(m_badgeFillColor, color); }
void VelmoraBoardTaskCardFace::setBadgeStrokeColor(const QColor& color) { setColour(m_badgeStrokeColor, color); }
void VelmoraBoardTaskCardFace::setSecondaryTextColor(const QColor& color)
{
    if (color == m_secondaryTextColor)
        return;
    setColour(m_secondaryTextColor, color);
    m_symbol = symbolImage(m_card.statusSymbol, m_secondaryTextColor);
}

void VelmoraBoardTaskCardFace::relayout()
{
    m_lines = std::make_unique<Lines>(m_card);
    m_symbol = symbolImage(m_card.statusSymbol, m_secondaryTextColor);
    m_geometry.monogramWidth = m_lines->monogram.width();
    m_geometry.monogramHeight = m_lines->monogram.height();
    m_geometry.providerLineHeight = m_lines->provider.height();
    m_geometry.statusLineHeight = m_lines->status.height();
    m_geometry.ageWidth = m_lines->age.width();
    replace();
}

void VelmoraBoardTaskCardFace::replace()
{
    setImplicitHeight(m_geometry.height(m_titleHeight, m_actionsHeight));
    if (actionsY() != m_shownActionsY) {
        m_shownActionsY = actionsY();
        emit layoutChanged();
    }
    update();
}

void VelmoraBoardTaskCardFace::paint(QPainter* painter)
{
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing, true);

    // The surface and its outline.
    paintRoundedRectangle(painter, QRectF(0, 0, w, h).toAlignedRect(), kCardRadius, m_surfaceColor, 1, m_strokeColor);

    // The provider badge and its monogram.
    paintRoundedRectangle(painter, QRect(int(kPadding), int(kPadding), int(kBadgeSize), int(kBadgeSize)), kBadgeRadius,
                          m_badgeFillColor, kBadgeStroke, m_badgeStrokeColor);
    m_lines->monogram.draw(painter,
                           QPointF(kPadding + centre(kBadgeSize) - centre(m_geometry.monogramWidth),
                                   kPadding + centre(kBadgeSize) - centre(m_geometry.monogramHeight)),
                           m_card.providerColor);

    // The provider's name under the title.
    m_lines->provider.draw(painter, QPointF(kTextX, m_geometry.providerLineY(m_titleHeight)), m_secondaryTextColor);

    // The status dot.
    paintRoundedRectangle(painter, QRectF(w - kPadding - kDotSize, kDotY, kDotSize, kDotSize).toAlignedRect(),
                          kDotSize / 2, m_card.statusDotColor, 0, QColor());

    // The status line: symbol, status, age at the right.
    const double statusY = m_geometry.statusLineY(m_titleHeight);
    if (!m_symbol.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        const double symbolY = statusY + centre(m_geometry.statusLineHeight) - centre(kSymbolSize);
        painter->drawImage(QRectF(kPadding, symbolY, kSymbolSize, kSymbolSize), m_symbol);
    }
    m_lines->status.draw(painter, QPointF(kStatusTextX, statusY), m_secondaryTextColor);
    m_lines->age.draw(painter, QPointF(w - kPadding - m_geometry.ageWidth, statusY), m_secondaryTextColor);
}

} // namespace velmora

#include "moc_velmora_board_task_card_face.cpp"
