/*
 * Turns the texts of a reset card into rectangles, font sizes and line counts, from the card's
 * size and the caller's measurer. layoutResetCard places the blocks whose text is not empty, then
 * makes one change at a time and places them again until their height fits the content. Blocks
 * stay relative to the content until the end, when they move to the card's coordinates.
 * layoutResetCardHeader works out the row above on its own, badge before title, because the title
 * gets what the badge leaves.
 */
#include "VelmoraRelay/reset_views/velmora_reset_card_layout.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kSymbolGap = 4;
constexpr double kJoinGap = 16;
// Counted only while both a top and a bottom block are shown. It stands in for the spacingBefore
// of the first bottom block, which is ignored.
constexpr double kBottomGap = 10;

struct Placement {
    QList<ResetCardLaidBlock> laid;
    double height = 0;
};

} // namespace

// Fills the lines greedily and only counts them. With each character 10 wide, spaces included, and
// a width of 50, "ab cdefgh" takes 3 lines: "ab", "cdefg" and "h". A text that is empty or all
// spaces gives 0.
int resetWrappedLineCount(const QString& text, double pointSize, int weight, double width,
                          const ResetTextMeasure& measure)
{
    const auto fits = [&](const QString& line) { return measure(line, pointSize, weight).width <= width + 1e-9; };
    int lines = 0;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (lines == 0)
            lines = 1;
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (fits(longer)) {
            line = longer;
            continue;
        }
        if (!line.isEmpty()) {
            ++lines;
            line.clear();
        }
        // The word starts a line; a word wider than the line breaks between its characters.
        for (const QChar c : word) {
            // An empty line takes its first character unmeasured, so a width below one character
            // still uses up the word, one character to a line.
            if (!line.isEmpty() && !fits(line + c)) {
                ++lines;
                line = QString(c);
            } else {
                line += c;
            }
        }
    }
    return lines;
}

// Hidden blocks are found too, so check visible as well as null. The pointer goes into blocks and
// holds only while that list is unchanged.
const ResetCardLaidBlock* ResetCardLayout::block(QStringView key) const
{
    for (const auto& b : blocks)
        if (b.key == key)
            return &b;
    return nullptr;
}

QVariantMap ResetCardLayout::toVariantMap() const
{
    QVariantMap map;
    for (const auto& b : blocks) {
        // The text and symbol positions are relative to the block, not to the card. A shown block
        // without a symbol has an empty symbolRect at 0, so its symbolX is minus the block's x;
        // read it only when showsSymbol is true.
        map.insert(b.key, QVariantMap{
                              {"objectName", b.objectName},
                              {"symbolObjectName", b.objectName + QStringLiteral("Symbol")},
                              {"textObjectName", b.objectName + QStringLiteral("Text")},
                              {"visible", b.visible},
                              {"x", b.rect.x()},
                              {"y", b.rect.y()},
                              {"width", b.rect.width()},
                              {"height", b.rect.height()},
                              {"textX", b.textRect.x() - b.rect.x()},
                              {"textWidth", b.textRect.width()},
                              {"symbolX", b.symbolRect.x() - b.rect.x()},
                              {"symbolY", b.symbolRect.y() - b.rect.y()},
                              {"symbolSide", b.symbolRect.width()},
                              {"showsSymbol", b.visible && b.symbolRect.width() > 0},
                              {"pointSize", b.pointSize},
                              {"lines", b.lines},
                              {"lineHeight", b.lineHeight},
                          });
    }
    return map;
}

ResetCardLayout layoutResetCard(QSizeF card, const QList<ResetCardTextBlock>& blocks, const ResetTextMeasure& measure)
{
    ResetCardLayout layout;
    const double inner = std::max(card.width() - 2 * kResetCardInset, 0.0);
    layout.header = QRectF(kResetCardInset, kResetCardInset, inner, kResetCardHeaderHeight);
    layout.iconSide = kResetCardIconSide;
    layout.iconFrame = QRectF(kResetCardInset, kResetCardInset, kResetCardIconFrame, kResetCardHeaderHeight);
    // 18 + 28 + 12 puts the content at 58, so a card 292 high has 292 - 18 - 58 = 216 for its
    // texts. A card smaller than its frame gets 0, not a negative size.
    const double contentTop = kResetCardInset + kResetCardHeaderHeight + kResetCardHeaderSpacing;
    layout.content = QRectF(kResetCardInset, contentTop, inner,
                            std::max(card.height() - kResetCardInset - contentTop, 0.0));
    const double width = layout.content.width();
    const double height = layout.content.height();

    const qsizetype n = blocks.size();
    // These three lists are all that the fitting loop changes; place() reads them and starts
    // afresh each time.
    QList<bool> shown(n);
    QList<int> lineCap(n, 0); // 0: the block's own maximum
    QList<int> tenths(n, 10); // the scale of a text that shrinks for height, in tenths
    for (qsizetype i = 0; i < n; ++i)
        shown[i] = !blocks[i].text.isEmpty();

    // Lays the shown blocks out: top blocks down from the content's top, bottom blocks up from its
    // bottom edge; `height` is what they need together.
    const auto place = [&]() {
        Placement p;
        p.laid.resize(n);
        double y = 0;
        double bottomHeight = 0;
        bool anyTop = false;
        bool anyBottom = false;
        for (qsizetype i = 0; i < n; ++i) {
            const auto& b = blocks[i];
            auto& out = p.laid[i];
            out.key = b.key;
            out.objectName = b.objectName;
            if (!shown[i])
                continue;
            const double symbol = b.symbolSide > 0 ? b.symbolSide + kSymbolGap : 0;
            const double textRoom = std::max(width - symbol, 0.0);
            double size = b.pointSize * tenths[i] / 10.0;
            int lines = 1;
            double textWidth = textRoom;
            if (b.maximumLines == 1) {
                const double natural = measure(b.text, size, b.weight).width;
                // Width grows roughly with size, so one division finds the fit: 48 points
                // measuring 200 in a room of 150 become floor(48 * 150 / 200) = 36. The lower
                // bound is rounded up, so 12 at a scale of 0.8 stops at 10. There the text may
                // still be too wide, hence the cap on textWidth.
                if (natural > textRoom && natural > 0)
                    size = std::max(std::floor(size * textRoom / natural), std::ceil(b.pointSize * b.minimumScale));
                textWidth = std::min(measure(b.text, size, b.weight).width, textRoom);
            } else {
                // In a text whose words are set apart by spaces, a word wider than the line shrinks
                // the text rather than break (down to the minimum scale).
                if (b.minimumScale < 1 && b.text.contains(u' ')) {
                    double widest = 0;
                    for (const QString& word : b.text.split(u' ', Qt::SkipEmptyParts))
                        widest = std::max(widest, measure(word, size, b.weight).width);
                    if (widest > textRoom && widest > 0)
                        size = std::max(std::floor(size * textRoom / widest), std::ceil(b.pointSize * b.minimumScale));
                }
                lines = std::max(resetWrappedLineCount(b.text, size, b.weight, textRoom, measure), 1);
                if (b.maximumLines > 1)
                    lines = std::min(lines, b.maximumLines);
            }
            if (lineCap[i] > 0)
                lines = std::min(lines, lineCap[i]);
            const auto metrics = measure(b.text, size, b.weight);
            out.visible = true;
            out.pointSize = size;
            out.lines = lines;
            // A line is at least as high as the symbol before it.
            out.lineHeight = std::max(metrics.height(), b.symbolSide);
            const double blockHeight = lines * out.lineHeight;
            const double blockWidth = b.maximumLines == 1 ? symbol + textWidth : width;
            // A block that continues the previous block's line, when both fit.
            if (b.joinsPrevious && i > 0 && shown[i - 1] && blocks[i - 1].bottom == b.bottom
                && blocks[i - 1].maximumLines == 1 && b.maximumLines == 1
                && p.laid[i - 1].rect.width() + kJoinGap + blockWidth <= width + 1e-9) {
                // A block 100 wide and one 80 wide need 196 with the gap; with less width the
                // second one starts its own row in the branches below.
                auto& prev = p.laid[i - 1];
                // The shared row is as high as its taller block, and the running height grows only
                // by the difference: beside a block 14 high, one of 17 adds 3.
                const double lineHeight = std::max(prev.rect.height(), blockHeight);
                out.rect = QRectF(prev.rect.right() + kJoinGap, prev.rect.y(), blockWidth, blockHeight);
                if (lineHeight > prev.rect.height()) {
                    (b.bottom ? bottomHeight : y) += lineHeight - prev.rect.height();
                    prev.rect.setHeight(lineHeight);
                }
                out.rect.setHeight(lineHeight);
            } else if (b.bottom) {
                const double gap = anyBottom ? b.spacingBefore : 0;
                out.rect = QRectF(0, bottomHeight + gap, blockWidth, blockHeight);
                bottomHeight += gap + blockHeight;
                anyBottom = true;
            } else {
                const double gap = anyTop ? b.spacingBefore : 0;
                out.rect = QRectF(0, y + gap, blockWidth, blockHeight);
                y += gap + blockHeight;
                anyTop = true;
            }
        }
        p.height = y + (anyTop && anyBottom ? kBottomGap : 0) + bottomHeight;
        // Bottom blocks were laid from 0: move them to the content's bottom edge.
        for (qsizetype i = 0; i < n; ++i) {
            auto& out = p.laid[i];
            // The second bound keeps bottom blocks below the top ones when the content is too low.
            // With 100 of top blocks and 40 of bottom blocks the need is 150: a content of 200
            // moves them by 160, one of 120 by 110, past its edge but clear of the top blocks.
            if (out.visible && blocks[i].bottom)
                out.rect.translate(0, std::max(height - bottomHeight, p.height - bottomHeight));
        }
        return p;
    };

    Placement p = place();
    // Each pass makes one change and places everything again, since a change can alter joins and
    // line counts. Nothing is restored later, even if a step frees more room than was needed.
    for (int guard = 0; p.height > height + 1e-9 && guard < 1000; ++guard) {
        // 1. Large texts shrink a tenth at a time, the largest first.
        qsizetype shrink = -1;
        // Compares the sizes as drawn, after any fit to the width; of equal sizes the earlier
        // block goes first. A 48 point text with a scale of 0.5 steps through 43.2, 38.4, 33.6 and
        // 28.8 to 24 and is then no longer picked. A step may change nothing visible when the
        // width already holds the text smaller.
        for (qsizetype i = 0; i < n; ++i)
            if (shown[i] && blocks[i].shrinksForHeight && tenths[i] - 1 >= blocks[i].minimumScale * 10 - 1e-9
                && (shrink < 0 || p.laid[i].pointSize > p.laid[shrink].pointSize))
                shrink = i;
        if (shrink >= 0) {
            --tenths[shrink];
            p = place();
            continue;
        }
        // 2. The least needed blocks go, all of one order together.
        int drop = 0;
        for (qsizetype i = 0; i < n; ++i)
            if (shown[i])
                drop = std::max(drop, blocks[i].dropOrder);
        if (drop > 0) {
            for (qsizetype i = 0; i < n; ++i)
                if (blocks[i].dropOrder == drop)
                    shown[i] = false;
            p = place();
            continue;
        }
        // 3. The last wrapped block that has more than one line loses one.
        qsizetype trim = -1;
        for (qsizetype i = 0; i < n; ++i)
            if (shown[i] && p.laid[i].lines > 1)
                trim = i;
        if (trim >= 0) {
            // Counting down from the lines now laid, not from the maximum, makes each pass remove
            // a line. The same block is picked until it has one line left; only then does an
            // earlier one lose any.
            lineCap[trim] = p.laid[trim].lines - 1;
            p = place();
            continue;
        }
        // 4. Then whole blocks, bottom ones first, then the top ones from the last; the first
        // block stays as long as it fits at all.
        qsizetype last = -1;
        for (qsizetype i = 0; i < n; ++i)
            if (shown[i] && blocks[i].bottom)
                last = i;
        if (last < 0) {
            for (qsizetype i = n - 1; i >= 0; --i)
                if (shown[i]) {
                    last = i;
                    break;
                }
        }
        if (last < 0)
            break;
        shown[last] = false;
        p = place();
    }

    for (auto& out : p.laid) {
        if (!out.visible) {
            out.rect = QRectF();
            continue;
        }
        out.rect.translate(layout.content.topLeft());
        // The search is by key, so keys must be unique within a card: a repeated key would take
        // the first block's symbol side.
        const auto& b = *std::find_if(blocks.cbegin(), blocks.cend(), [&](const auto& x) { return x.key == out.key; });
        const double symbol = b.symbolSide > 0 ? b.symbolSide + kSymbolGap : 0;
        out.textRect = QRectF(out.rect.x() + symbol, out.rect.y(), std::max(out.rect.width() - symbol, 0.0),
                              out.rect.height());
        if (b.symbolSide > 0)
            out.symbolRect = QRectF(out.rect.x(), out.rect.y() + (out.lineHeight - b.symbolSide) / 2, b.symbolSide,
                                    b.symbolSide);
    }
    layout.blocks = p.laid;
    return layout;
}

namespace {

// Gaps between the header's icon, title and badge.
constexpr double kHeaderGap = 10;
constexpr double kBadgeToIconGap = 6;
constexpr double kBadgePaddingX = 16;
constexpr double kBadgePaddingY = 10;

} // namespace

// Positions start at the header's corner, not the card's: a badgeX of 184 is 202 from the card's
// left edge, because of the inset of 18.
QVariantMap ResetCardHeaderLayout::toVariantMap() const
{
    return {{"titleX", title.x()},
            {"titleWidth", title.width()},
            {"showsTitle", showsTitle},
            {"badgeX", badge.x()},
            {"badgeY", badge.y()},
            {"badgeWidth", badge.width()},
            {"badgeHeight", badge.height()},
            {"badgeRadius", badge.height() / 2},
            {"badgePixelSize", badgePixelSize},
            {"badgeElided", badgeElided},
            {"badgeLetterSpacing", kResetCardBadgeLetterSpacing},
            {"titlePixelSize", kResetCardTitlePixelSize}};
}

ResetCardHeaderLayout layoutResetCardHeader(QSizeF card, const QString& title, const QString& badgeLabel,
                                            const ResetTextMeasure& measure)
{
    ResetCardHeaderLayout out;
    const double inner = std::max(card.width() - 2 * kResetCardInset, 0.0);
    const double badgeRoom = std::max(inner - kResetCardIconFrame - kBadgeToIconGap, 0.0);
    const auto badgeWidthAt = [&](double size) {
        // Letter spacing follows every character, the last one too.
        return measure(badgeLabel, size, kResetBold).width + kResetCardBadgeLetterSpacing * badgeLabel.size()
               + kBadgePaddingX;
    };
    double size = kResetCardBadgePixelSize;
    double width = badgeLabel.isEmpty() ? 0 : badgeWidthAt(size);
    // Tries 10.5, 10, 9.5 and 9 after the full 11, measuring again at each; the label is cut short
    // only when 9 is still too wide. The max keeps a step from passing the minimum.
    while (width > badgeRoom && size > kResetCardBadgeMinimumPixelSize) {
        size = std::max(size - 0.5, kResetCardBadgeMinimumPixelSize);
        width = badgeWidthAt(size);
    }
    if (width > badgeRoom) {
        width = badgeRoom;
        out.badgeElided = true;
    }
    const double height = badgeLabel.isEmpty() ? 0 : measure(badgeLabel, size, kResetBold).height() + kBadgePaddingY;
    out.badgePixelSize = size;
    out.badge = QRectF(inner - width, (kResetCardHeaderHeight - height) / 2, width, height);

    const double titleLeft = kResetCardIconFrame + kHeaderGap;
    // Without a badge the title runs to the inner edge. In a card 300 wide the inner width is 264;
    // a badge 80 wide starts at 184, so the title runs from 38 to 174 and has 136.
    const double titleRight = width > 0 ? out.badge.left() - kHeaderGap : inner;
    const double titleRoom = std::max(titleRight - titleLeft, 0.0);
    const double titleWidth = measure(title, kResetCardTitlePixelSize, kResetSemibold).width;
    // The smaller width decides: a title 30 wide shows in a room of 30, while one 200 wide needs
    // just 48, as it can be shown shortened.
    out.showsTitle = !title.isEmpty() && titleRoom >= std::min(titleWidth, kResetCardMinimumTitleWidth);
    out.title = QRectF(titleLeft, 0, out.showsTitle ? titleRoom : 0, kResetCardHeaderHeight);
    return out;
}

} // namespace velmora
