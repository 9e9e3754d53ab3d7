/*
 * Measures a task card's short texts, derives the card's height and the place of its rows, and
 * paints the result. A new card goes through relayout(), which sets the lines, fetches the status
 * symbol and fills the geometry, then hands over to replace(); a new title height or actions
 * height needs replace() alone. Colour setters only ask for a repaint, save the secondary text
 * colour, which also renews the symbol. paint() measures nothing: it reads the lines, image and
 * geometry left by the last relayout(), so these must be in step before an update is asked for.
 */
#include "VelmoraRelay/board_views/velmora_board_task_card_face.h"

#include "VelmoraRelay/board_views/velmora_face_painting.h"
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

using velmora_face_painting::centre;
using velmora_face_painting::paintPlacedRectangle;
using velmora_face_painting::SetLine;
using velmora_face_painting::sharedLine;

namespace {

constexpr double kPadding = 12;
constexpr double kBadgeSize = 15;
constexpr double kBadgeRadius = 4;
constexpr double kBadgeStroke = 0.5;
// The badge ends at 12 + 15 = 27, so the provider's name starts 9 to its right, at 36.
constexpr double kTextX = kPadding + 24;
constexpr double kProviderGap = 3;
constexpr double kLineSpacing = 11;
constexpr double kDotSize = 9;
constexpr double kDotY = kPadding + 4;
constexpr double kSymbolSize = 12;
// The symbol spans 12 to 24, which leaves 5 before the status text at 29.
constexpr double kStatusTextX = kPadding + 17;
constexpr double kCardRadius = 14;

QFont monogramFont() { return viewFont(8, QFont::Bold); }
QFont lineFont() { return viewFont(12); }

// The status symbol drawn at twice its size, as the symbol images ask for it (the image the
// board's Image items show for it too).
QImage symbolImage(const QString& name, const QColor& color)
{
    return VelmoraSymbolImageCache::shared()->image(name, QSize(int(kSymbolSize * 2), int(kSymbolSize * 2)), color);
}

} // namespace

// The four texts of one card, taken from the shared line set. Cards with the same text and font
// hold the same line, so a line must never be altered through one face.
struct VelmoraBoardTaskCardFace::Lines {
    Lines(const VelmoraTaskCard& card)
        : monogram(sharedLine(card.providerMonogram, monogramFont()))
        , provider(sharedLine(card.providerName, lineFont()))
        , status(sharedLine(card.statusLabel, lineFont()))
        , age(sharedLine(card.ageText, lineFont()))
    {
    }
    std::shared_ptr<const SetLine> monogram;
    std::shared_ptr<const SetLine> provider;
    std::shared_ptr<const SetLine> status;
    std::shared_ptr<const SetLine> age;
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
    // With the same numbers the lines end at 78. Without actions the card is 78 + 12 = 90 tall;
    // with a row of 28 it is 78 + 11 + 28 + 12 = 129, which is also actionsY() plus the row and
    // the padding.
    const double lines = statusLineY(titleHeight) + statusLineHeight;
    return (actionsHeight > 0 ? lines + kLineSpacing + actionsHeight : lines) + kPadding;
}

VelmoraBoardTaskCardFace::VelmoraBoardTaskCardFace(QQuickItem* parent)
    : VelmoraWholePixelFace(parent)
{
    // Run even for the empty card, so that m_lines is set before paint() or a later setter needs
    // it.
    relayout();
}

VelmoraBoardTaskCardFace::~VelmoraBoardTaskCardFace() = default;

void VelmoraBoardTaskCardFace::setCard(const QVariant& card)
{
    // A variant that holds no convertible card gives a default one, which clears the face rather
    // than keeping the old texts.
    const VelmoraTaskCard value = card.value<VelmoraTaskCard>();
    if (value == m_card)
        return;
    m_card = value;
    // Comes before the signals, so a handler that reads the card's height or actionsY sees the new
    // layout.
    relayout();
    emit cardChanged();
    emit spokenTextChanged();
}

void VelmoraBoardTaskCardFace::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    // No relayout here: the title is not among the lines this face paints, and its effect on the
    // layout arrives through setTitleHeight().
    m_title = title;
    emit titleChanged();
    emit spokenTextChanged();
}

QString VelmoraBoardTaskCardFace::spokenText() const
{
    QStringList parts;
    // Empty parts are left out, so a card without an age does not end in a stray comma.
    for (const QString& part : {m_title, m_card.providerName, m_card.statusLabel, m_card.ageText}) {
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

// Shared by the colour setters: an unchanged colour causes neither a repaint nor a signal, and a
// change to one colour notifies the bindings of all five.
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
    // The symbol image has the colour drawn into it, so a repaint alone would still show the old
    // one.
    m_symbol = symbolImage(m_card.statusSymbol, m_secondaryTextColor);
}

void VelmoraBoardTaskCardFace::relayout()
{
    m_lines = std::make_unique<Lines>(m_card);
    m_symbol = symbolImage(m_card.statusSymbol, m_secondaryTextColor);
    m_geometry.monogramWidth = m_lines->monogram->width();
    m_geometry.monogramHeight = m_lines->monogram->height();
    m_geometry.providerLineHeight = m_lines->provider->height();
    m_geometry.statusLineHeight = m_lines->status->height();
    m_geometry.ageWidth = m_lines->age->width();
    replace();
}

void VelmoraBoardTaskCardFace::replace()
{
    // The implicit height is set before layoutChanged goes out, so the card already has its new
    // height when the buttons are moved.
    setImplicitHeight(m_geometry.height(m_titleHeight, m_actionsHeight));
    // A change of the actions height alone does not move the row, so it raises no layoutChanged.
    // The initial -1 lies below any row position, which makes the first call count as a change.
    if (actionsY() != m_shownActionsY) {
        m_shownActionsY = actionsY();
        emit layoutChanged();
    }
    update();
}

void VelmoraBoardTaskCardFace::paint(QPainter* painter) const
{
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing, true);

    // The surface and its outline.
    paintPlacedRectangle(painter, QRectF(0, 0, w, h), kCardRadius, m_surfaceColor, 1, m_strokeColor,
                         drawsOnBackdrop() ? velmora_face_painting::Ground::painted : velmora_face_painting::Ground::clear);

    // The provider badge and its monogram.
    paintPlacedRectangle(painter, QRectF(kPadding, kPadding, kBadgeSize, kBadgeSize), kBadgeRadius,
                         m_badgeFillColor, kBadgeStroke, m_badgeStrokeColor);
    // Both centres are rounded alike by centre(): in the badge of 15, a monogram 7 wide starts at
    // 12 + 8 - 4 = 16.
    m_lines->monogram->draw(painter,
                           QPointF(kPadding + centre(kBadgeSize) - centre(m_geometry.monogramWidth),
                                   kPadding + centre(kBadgeSize) - centre(m_geometry.monogramHeight)),
                           m_card.providerColor);

    // The provider's name under the title.
    m_lines->provider->draw(painter, QPointF(kTextX, m_geometry.providerLineY(m_titleHeight)), m_secondaryTextColor);

    // The status dot.
    paintPlacedRectangle(painter, QRectF(w - kPadding - kDotSize, kDotY, kDotSize, kDotSize), kDotSize / 2,
                         m_card.statusDotColor, 0, QColor());

    // The status line: symbol, status, age at the right.
    const double statusY = m_geometry.statusLineY(m_titleHeight);
    if (!m_symbol.isNull()) {
        // The image was asked for at 24 by 24 and is drawn into 12 by 12, so it needs smooth
        // scaling.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        const double symbolY = statusY + centre(m_geometry.statusLineHeight) - centre(kSymbolSize);
        painter->drawImage(QRectF(kPadding, symbolY, kSymbolSize, kSymbolSize), m_symbol);
    }
    m_lines->status->draw(painter, QPointF(kStatusTextX, statusY), m_secondaryTextColor);
    // Aligned by its right edge: in a card 300 wide, an age 40 wide starts at 300 - 12 - 40 = 248.
    m_lines->age->draw(painter, QPointF(w - kPadding - m_geometry.ageWidth, statusY), m_secondaryTextColor);
}

} // namespace velmora

#include "moc_velmora_board_task_card_face.cpp"
