#pragma once

// Where the texts of a reset utility card go: the frame's header and content rectangles for the
// card's size, and each text of the content as a rectangle, a font size and a line count, so that
// every text stays inside the content rectangle at any size the card is shown at (a small widget
// as well as the 292 high card). One-line texts shrink towards their minimum scale to fit the
// width; when the content is still too high, large texts shrink, then the least needed texts go,
// then wrapped texts lose lines. Pure: the caller gives the texts and a measurer.

#include "VelmoraRelay/reset_views/reset_drawing.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace velmora {

struct ResetCardTextBlock {
    // The block's name in the view model's map.
    QString key;
    // The object name of its item on screen (its symbol and text add "Symbol" and "Text").
    QString objectName;
    QString text;
    double pointSize = 13;
    int weight = kResetRegular;
    // 1: one line that shrinks to fit the width down to `minimumScale` of its size (and is then
    // cut short); more: wraps to at most that many lines; 0: wraps to as many as it needs. A
    // wrapped text with a minimum scale shrinks so that its widest word fits the line.
    int maximumLines = 0;
    double minimumScale = 1;
    // A large one-line text that also shrinks (in steps of a tenth, down to `minimumScale`) to
    // leave room for the texts below it before any of them has to go.
    bool shrinksForHeight = false;
    // Space above the block when a block above it is shown.
    double spacingBefore = 6;
    // When the card is too small, blocks with a higher order go first; 0 stays while it fits.
    int dropOrder = 0;
    // Room for a symbol before the text: the symbol's side (drawn at the first line's middle)
    // plus a gap of 4.
    double symbolSide = 0;
    // A one-line block that continues the line of the block before it, 16 to its right, when
    // both fit side by side; otherwise it starts a line of its own.
    bool joinsPrevious = false;
    // Blocks at the bottom sit at the content's bottom edge, at least 10 below the others.
    bool bottom = false;
};

struct ResetCardLaidBlock {
    QString key;
    QString objectName;
    bool visible = false;
    // The whole block, symbol included.
    QRectF rect;
    // The text's own rectangle (right of the symbol).
    QRectF textRect;
    QRectF symbolRect;
    double pointSize = 0;
    int lines = 0;
    double lineHeight = 0;
};

struct ResetCardLayout {
    QRectF header;
    // The icon's 28 wide frame at the header's left and the title right of it.
    QRectF iconFrame;
    double iconSide = 0;
    QRectF content;
    QList<ResetCardLaidBlock> blocks;

    const ResetCardLaidBlock* block(QStringView key) const;
    // Every block as a map {objectName, symbolObjectName, textObjectName, visible, x, y, width, height, textX, textWidth, symbolX, symbolY,
    // symbolSide, showsSymbol, pointSize, lines, lineHeight} under its key, in the card's coordinates.
    QVariantMap toVariantMap() const;
};

inline constexpr double kResetCardInset = 18;
inline constexpr double kResetCardHeaderHeight = 28;
inline constexpr double kResetCardHeaderSpacing = 12;
inline constexpr double kResetCardMinimumHeight = 292;
// The icon at the title-3 size in a frame 28 wide.
inline constexpr double kResetCardIconSide = 20;
inline constexpr double kResetCardIconFrame = 28;

// The number of lines `text` takes at `width`: breaks between words, and inside a word (or a
// text without spaces) when one word is wider than the line.
int resetWrappedLineCount(const QString& text, double pointSize, int weight, double width,
                          const ResetTextMeasure& measure);

ResetCardLayout layoutResetCard(QSizeF card, const QList<ResetCardTextBlock>& blocks, const ResetTextMeasure& measure);

// The header row of a card at its size: the icon at the left, the state badge at the right and
// the title between them. A narrow card first gives the badge a smaller type (down to 9) and
// then cuts its label short, so that the badge never reaches the icon; a title with less room
// than a few characters is not shown at all rather than as a lone ellipsis.
struct ResetCardHeaderLayout {
    // In the header's own coordinates.
    QRectF title;
    bool showsTitle = false;
    QRectF badge;
    double badgePixelSize = 0;
    // Whether the badge's label is cut short to the badge's width.
    bool badgeElided = false;

    QVariantMap toVariantMap() const;
};

inline constexpr double kResetCardBadgePixelSize = 11;
inline constexpr double kResetCardBadgeMinimumPixelSize = 9;
inline constexpr double kResetCardBadgeLetterSpacing = 0.8;
inline constexpr double kResetCardTitlePixelSize = 17;
// A title is shown only with at least this much room.
inline constexpr double kResetCardMinimumTitleWidth = 48;

ResetCardHeaderLayout layoutResetCardHeader(QSizeF card, const QString& title, const QString& badgeLabel,
                                            const ResetTextMeasure& measure);

} // namespace velmora
