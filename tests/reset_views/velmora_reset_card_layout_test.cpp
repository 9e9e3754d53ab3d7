/*
 * Checks how a reset card arranges its texts: line wrapping, the steps taken when a card is too
 * small, and the header row with its badge. Most expectations can be worked out by hand because
 * the fixed measure makes a character half its point size wide, whatever the script. The first
 * tests build small blocks that isolate one rule. The sweep over card sizes instead turns
 * snapshots into card content, then into blocks, and checks general properties of the resulting
 * layout, such as texts staying inside the content and not overlapping.
 */
#include "VelmoraRelay/reset_views/velmora_reset_card_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"

#include "model/english_language_scope.h"
#include "reset/reset_test_support.h"
#include "reset_views/fixed_text_measure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::reset_test;
using velmora::reset_views_test::fixedTextMeasure;
using velmora::test_support::EnglishLanguageScope;

namespace {

TEST(ResetCardLayoutTest, WrappedLineCounts)
{
    // Every character 6 wide at 12 points: a line of 60 holds ten characters.
    struct Case {
        const char* text;
        int lines;
    };
    // The width limit is inclusive: "exactly 10" measures 10 × 6 = 60 and stays on one line. The
    // 25 letters without a space split as 10 + 10 + 5. An empty text takes no line at all.
    const Case cases[] = {
        {"", 0},
        {"short", 1},
        {"exactly 10", 1},
        {"two words that wrap", 2},        // "two words" / "that wrap"
        {"abcdefghijklmnopqrstuvwxy", 3},  // one long word, broken between characters
        {"a abcdefghijklmnop b", 3},       // "a" / "abcdefghij" / "klmnop b"
        {"リセットクレジットの有効期限が近づいています", 3}, // no spaces at all: 22 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Decoding as UTF-8 matters for the Japanese case: wrapping has to count its 22
        // characters, not their bytes, to arrive at three lines.
        EXPECT_EQ(resetWrappedLineCount(QString::fromUtf8(c.text), 12, kResetRegular, 60, fixedTextMeasure()), c.lines);
    }
}

// Builds a block with just the fields these tests vary; the rest keep their defaults. A
// maximumLines of 0 means no limit, so such a text may wrap freely.
ResetCardTextBlock textBlock(const char* key, const char* text, double size, int maximumLines = 0)
{
    ResetCardTextBlock b;
    b.key = QString::fromLatin1(key);
    b.text = QString::fromUtf8(text);
    b.pointSize = size;
    b.maximumLines = maximumLines;
    return b;
}

TEST(ResetCardLayoutTest, TooSmallCardsShrinkThenDropThenTrim)
{
    // Content 100 wide: a card 136 wide; heights below are the content's (card height - 76).
    auto big = textBlock("big", "12345", 40, 1);
    // The floor is 40 × 0.5 = 20 points, so shrinking this block can free at most 20 of height.
    big.minimumScale = 0.5;
    big.shrinksForHeight = true;
    auto optional = textBlock("optional", "dropped first", 10);
    // Dropping this block frees its line of 10 and one gap of 6.
    optional.dropOrder = 1;
    auto body = textBlock("body", "one two three four five six seven", 10);
    auto foot = textBlock("foot", "bottom", 10, 1);
    // A bottom block sits on the content's lower edge instead of following the body, with a gap of
    // at least 10 above it.
    foot.bottom = true;
    const QList<ResetCardTextBlock> blocks{big, optional, body, foot};
    struct Case {
        double contentHeight;
        double bigSize;
        bool optionalShown;
        int bodyLines;
        bool footShown;
    };
    // Natural: 40 + 6 + 10 (one line of 13 characters at 5 wide) + 6 + 20 (two lines) + 10 + 10 = 102.
    const Case cases[] = {
        {102, 40, true, 2, true},
        {98, 36, true, 2, true},   // a tenth smaller is enough
        {82, 20, true, 2, true},   // down to half
        {70, 20, false, 2, true},  // then the optional block goes
        {60, 20, false, 1, true},  // then the body loses a line
        {45, 20, false, 1, false}, // then the bottom block
        {19, 0, false, 0, false},  // not even the first block fits: nothing is drawn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentHeight);
        // The card adds 18 on both sides, so 136 leaves 100 of width, and 58 above plus 18 below,
        // which makes the 76 added to the height.
        const auto layout = layoutResetCard({136, c.contentHeight + 76}, blocks, fixedTextMeasure());
        EXPECT_EQ(layout.content, QRectF(18, 58, 100, c.contentHeight));
        const auto* b = layout.block(u"big");
        EXPECT_EQ(b->visible, c.bigSize > 0);
        // The point size is compared only for a visible block; the 0 in the last case just marks
        // it as hidden.
        if (b->visible)
            EXPECT_DOUBLE_EQ(b->pointSize, c.bigSize);
        EXPECT_EQ(layout.block(u"optional")->visible, c.optionalShown);
        EXPECT_EQ(layout.block(u"body")->lines, c.bodyLines);
        EXPECT_EQ(layout.block(u"foot")->visible, c.footShown);
        // What is shown lies inside the content, top blocks from its top, the bottom one on its bottom.
        for (const auto& laid : layout.blocks)
            if (laid.visible)
                EXPECT_TRUE(layout.content.contains(laid.rect)) << laid.key.toStdString();
        if (c.footShown)
            EXPECT_DOUBLE_EQ(layout.block(u"foot")->rect.bottom(), layout.content.bottom());
    }
}

TEST(ResetCardLayoutTest, OneLineTextsShrinkToTheirMinimumAndJoinTheLineBefore)
{
    auto wide = textBlock("wide", "abcdefghijklmnopqrst", 20, 1); // 200 wide at 20 points
    // Shrinking stops at 20 × 0.6 = 12 points, where the twenty characters are still 120 wide.
    wide.minimumScale = 0.6;
    auto caption = textBlock("caption", "Earliest", 10, 1); // 40 wide
    auto time = textBlock("time", "Dec 4", 10, 1);         // 25 wide
    time.joinsPrevious = true;
    // Joining needs 40 + 16 + 25 = 81 of width, so the time fits beside the caption at 100 but
    // moves to its own line at 80. The wide text needs 15 points to fit 150, and stays at its
    // floor of 12 for both 100 and 80.
    for (const auto& [contentWidth, wideSize, joined] :
         {std::tuple{200.0, 20.0, true}, {150.0, 15.0, true}, {100.0, 12.0, true}, {80.0, 12.0, false}}) {
        SCOPED_TRACE(contentWidth);
        const auto layout = layoutResetCard({contentWidth + 36, 300}, {wide, caption, time}, fixedTextMeasure());
        EXPECT_DOUBLE_EQ(layout.block(u"wide")->pointSize, wideSize);
        // At the floor the text is wider than the narrow contents, yet its rectangle must still
        // end at the content's edge.
        EXPECT_LE(layout.block(u"wide")->rect.width(), contentWidth);
        const auto* c = layout.block(u"caption");
        const auto* t = layout.block(u"time");
        EXPECT_EQ(t->rect.top() == c->rect.top(), joined);
        if (joined)
            EXPECT_DOUBLE_EQ(t->rect.left(), c->rect.right() + 16);
        else
            EXPECT_DOUBLE_EQ(t->rect.left(), layout.content.left());
    }
}

TEST(ResetCardLayoutTest, AWordWiderThanTheLineShrinksItsText)
{
    // Content 100 wide; "unsupported" is 11 characters, 110 wide at 20 points.
    auto title = textBlock("title", "Credits are unsupported", 20);
    // This text has no line limit, so it could simply wrap. The minimum scale lets it shrink, down
    // to 14 points at most, to avoid breaking inside a word.
    title.minimumScale = 0.7;
    auto plain = title;
    // A scale of 1 forbids shrinking, which leaves breaking the long word as the only way to fit.
    plain.minimumScale = 1;
    // It keeps the key "title" so that the lookup below works for all three cases.
    auto spaceless = textBlock("title", "リセットクレジットの有効期限が近づいています", 20);
    spaceless.minimumScale = 0.7;
    struct Case {
        const char* name;
        ResetCardTextBlock block;
        double pointSize;
        int lines;
    };
    // At 19 points "unsupported" is 11 × 9.5 = 104.5 wide, still over 100; at 18 it is 99 and
    // fits. The Japanese text has 22 characters of 10 each, so it takes three lines at full size
    // and has no reason to shrink.
    const Case cases[] = {
        {"shrinks until the word fits", title, 18, 2}, // "Credits are" / "unsupported", 9 a character
        {"without a minimum scale it breaks", plain, 20, 4}, // "Credits" / "are" / "unsupporte" / "d"
        {"a text without spaces breaks anywhere", spaceless, 20, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutResetCard({136, 300}, {c.block}, fixedTextMeasure());
        EXPECT_DOUBLE_EQ(layout.block(u"title")->pointSize, c.pointSize);
        EXPECT_EQ(layout.block(u"title")->lines, c.lines);
    }
}

// Long texts in three scripts for the crowded states.
const char* const kLongEnglish = "Usage limits were reset for paid users of ChatGPT Work and Codex; "
                                 "the next weekly window starts now and banked credits stay available.";
const char* const kLongJapanese = "有料ユーザーの利用上限がリセットされました。次の週の枠は今から始まり、保存されたクレジットは引き続き利用できます。";
const char* const kLongThai = "ขีดจำกัดการใช้งานของผู้ใช้แบบชำระเงินถูกรีเซ็ตแล้ว และเครดิตที่เก็บไว้ยังคงใช้ได้ตามปกติในสัปดาห์นี้";

// The snapshot is marked fresh and was fetched a minute before kNow, the same instant the content
// is later built for, so the result does not depend on the real clock.
CodexResetSignalSnapshot signalWith(QList<CodexResetAnnouncement> announcements)
{
    CodexResetSignalSnapshot s;
    s.announcements = std::move(announcements);
    s.fetchedAtEpochSeconds = kNow - 60;
    s.availability = CodexResetSignalAvailability::fresh;
    s.sourceName = QStringLiteral("resets.example");
    s.sourceURL = QStringLiteral("https://resets.example/api/resets");
    return s;
}

// The schedule and the type are optional, so that callers can produce announcements with a coming
// time, a time already past or none at all.
CodexResetAnnouncement announcementWith(const char* text, std::optional<std::int64_t> scheduled,
                                        std::optional<CodexResetType> type)
{
    CodexResetAnnouncement a;
    a.id = QStringLiteral("1");
    a.text = QString::fromUtf8(text);
    a.sourceURL = QStringLiteral("https://x.com/codex/status/1");
    a.announcedAtEpochSeconds = kNow - 7200;
    a.scheduledForEpochSeconds = scheduled;
    a.resetType = type;
    return a;
}

TEST(ResetCardLayoutTest, EveryCardTextFitsItsContentAtEverySize)
{
    EnglishLanguageScope english;
    const QLocale locale(QLocale::English);
    const auto utc = QTimeZone::utc();
    struct Content {
        const char* name;
        QList<ResetCardTextBlock> blocks;
    };
    QList<Content> contents;
    // Runs the same two steps for a snapshot: first the wording for a fixed time, locale and time
    // zone, then the blocks to lay out. The English scope above has to outlive these calls, since
    // the texts are made here.
    const auto addSignal = [&](const char* name, const CodexResetSignalSnapshot& s) {
        contents.append({name, resetSignalCardBlocks(resetSignalCardContent(s, kNow, locale, utc))});
    };
    const auto addCredits = [&](const char* name, const CodexResetCreditsSnapshot& s) {
        contents.append({name, resetCreditsCardBlocks(resetCreditsCardContent(s, kNow, locale, utc))});
    };
    addSignal("signal without announcements", signalWith({}));
    addSignal("banked reset scheduled", signalWith({announcementWith(kLongEnglish, kNow + kHour, CodexResetType::banked)}));
    addSignal("awaiting confirmation, Japanese",
              signalWith({announcementWith(kLongJapanese, kNow - 10, CodexResetType::regular)}));
    addSignal("announced, Thai", signalWith({announcementWith(kLongThai, std::nullopt, std::nullopt)}));
    addCredits("two credits", currentCredits(2, {credit(kNow + 3 * kDay)}));
    addCredits("a hundred credits", currentCredits(100, {credit(kNow + 40), credit(kNow + kDay)}));
    addCredits("unsupported", credits(CodexResetCreditsAvailability::unsupported, std::nullopt, std::nullopt));
    {
        // A message in Thai replaces whatever the helper set, to test a credits card with a long
        // text in it.
        auto s = currentCredits(1, {credit(kNow + kDay)});
        s.message = QString::fromUtf8(kLongThai);
        addCredits("one credit, Thai message", s);
    }
    // The widget sizes and the card's own minimum height.
    const QSizeF sizes[] = {{170, 170}, {364, 170}, {364, 382}, {762, 382}, {364, 292}, {140, 120}};
    const auto measure = fixedTextMeasure();
    // Sizes and contents are combined in full, so a text that fits one card is also tried in the
    // smallest, where only 104 × 44 is left for content.
    for (const auto& size : sizes) {
        for (const auto& content : contents) {
            SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height() << ", " << content.name);
            const auto layout = layoutResetCard(size, content.blocks, measure);
            EXPECT_EQ(layout.content, QRectF(18, 58, size.width() - 36, size.height() - 76));
            // The dump becomes part of the trace, so a failed check below prints the whole layout
            // and not only the block concerned.
            std::string dump;
            for (const auto& laid : layout.blocks)
                dump += QStringLiteral("%1 %2 (%3, %4, %5 x %6) %7 pt, %8 lines\n")
                            .arg(laid.key)
                            .arg(laid.visible)
                            .arg(laid.rect.x())
                            .arg(laid.rect.y())
                            .arg(laid.rect.width())
                            .arg(laid.rect.height())
                            .arg(laid.pointSize)
                            .arg(laid.lines)
                            .toStdString();
            SCOPED_TRACE(dump);
            // The first text there is always shows.
            const auto first = std::find_if(content.blocks.cbegin(), content.blocks.cend(),
                                            [](const auto& b) { return !b.text.isEmpty(); });
            // This assertion has to be fatal: with no text at all, first would be the end iterator
            // and the next line would dereference it.
            ASSERT_NE(first, content.blocks.cend());
            EXPECT_TRUE(layout.block(first->key)->visible) << first->key.toStdString();
            QList<QRectF> shown;
            for (qsizetype i = 0; i < layout.blocks.size(); ++i) {
                const auto& laid = layout.blocks[i];
                // Laid blocks and input blocks share their order and count, hidden ones included,
                // which is what allows pairing them by index.
                const auto& block = content.blocks[i];
                if (!laid.visible)
                    continue;
                SCOPED_TRACE(laid.key.toStdString());
                // The tiny margin absorbs rounding in the summed positions.
                EXPECT_TRUE(layout.content.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(laid.rect));
                // Comparing with the blocks already collected covers each pair once. Rectangles
                // that merely share an edge do not count as intersecting.
                for (const auto& other : shown)
                    EXPECT_FALSE(other.intersects(laid.rect));
                shown.append(laid.rect);
                // Never below the text's own minimum scale.
                EXPECT_GE(laid.pointSize, std::ceil(block.pointSize * block.minimumScale));
                EXPECT_GE(laid.lines, 1);
                // The rectangle may be taller than its lines, for instance to hold a symbol, but
                // never shorter, less a rounding margin.
                EXPECT_DOUBLE_EQ(laid.rect.height() >= laid.lines * laid.lineHeight - 1e-9, true);
                if (block.maximumLines == 1)
                    EXPECT_EQ(laid.lines, 1);
                else if (block.maximumLines > 1)
                    EXPECT_LE(laid.lines, block.maximumLines);
                if (block.symbolSide > 0)
                    EXPECT_TRUE(laid.rect.contains(laid.symbolRect));
            }
            // At the large size nothing of a typical card has to go.
            if (size == QSizeF(364, 382) && QByteArray(content.name) != "banked reset scheduled"
                && QByteArray(content.name) != "awaiting confirmation, Japanese") {
                // The two contents excluded above carry long announcements that may lose blocks
                // even here. For the others a block is hidden only if its text is empty.
                for (qsizetype i = 0; i < layout.blocks.size(); ++i)
                    EXPECT_EQ(layout.blocks[i].visible, !content.blocks[i].text.isEmpty())
                        << layout.blocks[i].key.toStdString();
            }
        }
    }
}

} // namespace

TEST(ResetCardLayoutTest, TheHeaderBadgeNeverReachesTheIconAndATitleWithoutRoomIsNotShown)
{
    // With the fixed measure a character is half the size wide: "UNSUPPORTED" at 11 is
    // 60.5 + 8.8 spacing + 16 padding = 85.3 wide.
    struct Case {
        const char* name;
        QSizeF card;
        QString title;
        QString badge;
        bool showsTitle;
        double badgePixelSize;
        bool badgeElided;
    };
    // The cases go through the order of concessions: first the title is given up, then the badge
    // shrinks from 11 to no less than 9, and only at 9 is its label cut short.
    const QList<Case> cases{
        {"room for everything", {364, 292}, QStringLiteral("Reset credits"), QStringLiteral("UNSUPPORTED"), true, 11, false},
        {"a small widget keeps the badge at full size but drops the title", {170, 170}, QStringLiteral("Reset signal"),
         QStringLiteral("STALE"), false, 11, false},
        {"a narrow card shrinks the badge", {150, 120}, QStringLiteral("Reset credits"), QStringLiteral("UNSUPPORTED"),
         false, 10, false},
        {"a very narrow card cuts the label short", {110, 120}, QStringLiteral("Reset credits"),
         QStringLiteral("UNSUPPORTED"), false, 9, true},
        {"no badge leaves the title the whole row", {170, 170}, QStringLiteral("Reset signal"), QString(), true, 11, false},
    };
    const auto measure = fixedTextMeasure();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = layoutResetCardHeader(c.card, c.title, c.badge, measure);
        // Header rectangles are measured from the content's left edge, not the card's, so the
        // right limit is the card's width less both insets.
        const double inner = c.card.width() - 2 * kResetCardInset;
        EXPECT_EQ(header.showsTitle, c.showsTitle);
        EXPECT_DOUBLE_EQ(header.badgePixelSize, c.badgePixelSize);
        EXPECT_EQ(header.badgeElided, c.badgeElided);
        // This holds without a badge too: its empty rectangle still ends at the right edge.
        EXPECT_DOUBLE_EQ(header.badge.right(), inner);
        // An empty badge has nothing that could touch the icon, so the distance of 6 is required
        // only when there is a label.
        if (!c.badge.isEmpty())
            EXPECT_GE(header.badge.left(), kResetCardIconFrame + 6);
        EXPECT_GE(header.badge.top(), 0);
        EXPECT_LE(header.badge.bottom(), kResetCardHeaderHeight);
        // The title's rectangle is checked only when shown. It must lie between the icon and the
        // badge, and be at least the minimum width, because a narrower title is dropped rather
        // than squeezed in.
        if (header.showsTitle) {
            EXPECT_GE(header.title.left(), kResetCardIconFrame);
            EXPECT_LE(header.title.right(), c.badge.isEmpty() ? inner : header.badge.left());
            EXPECT_GE(header.title.width(), kResetCardMinimumTitleWidth);
        }
    }
}
