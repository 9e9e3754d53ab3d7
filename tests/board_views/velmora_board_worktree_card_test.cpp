// What a worktree card's regions and footer show under the card layout: the value text of every
// field, the fields of each region with their look, the facts only a card outside its column's
// shared facts shows, and the footer of a card outside a bucket column.

#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/board_views/velmora_board_worktree_card.h"
#include "VelmoraRelay/board/velmora_worktree_size_total.h"

#include "board_views_fixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::board_views_test;
using Field = VelmoraWorktreeCardField;
using Corner = VelmoraWorktreeCardCorner;
using Placement = VelmoraWorktreeCardLayout::Placement;

namespace {

// Reduces each view to its field's raw name and keeps the order, so one comparison checks both
// which fields a region holds and how they are sorted.
QStringList rawValues(const QList<VelmoraWorktreeCardFieldView>& views)
{
    QStringList raw;
    for (const VelmoraWorktreeCardFieldView& view : views)
        raw << view.rawValue;
    return raw;
}

// Builds a layout in two passes: every field is hidden first, then the listed ones are shown in
// the given corner. An empty list therefore gives a card with every field hidden.
VelmoraWorktreeCardLayout onlyShowing(std::initializer_list<std::pair<Field, Corner>> shown)
{
    VelmoraWorktreeCardLayout layout;
    // The default layout already shows fields such as the name, size and branch. Without this pass
    // they would turn up in the regions next to the fields a test asks for.
    for (const Field field : velmora_worktree_card_field::allCases()) {
        Placement hidden = VelmoraWorktreeCardLayout::defaultPlacement(field);
        hidden.isVisible = false;
        layout.setPlacement(field, hidden);
    }
    for (const auto& [field, corner] : shown) {
        // Starting again from the default placement means that only visibility and corner are
        // chosen here; text size, icon and border stay at the field's defaults.
        Placement p = VelmoraWorktreeCardLayout::defaultPlacement(field);
        p.isVisible = true;
        p.corner = corner;
        layout.setPlacement(field, p);
    }
    return layout;
}

TEST(BoardWorktreeCardValues, EveryFieldFollowsItsValueRule)
{
    VelmoraWorktree plain = worktree(QStringLiteral("plain"));
    // The variants are value copies, so changing one leaves the others alone. They also build on
    // each other: detachedWithout starts from detached and so has the flag set and no branch.
    VelmoraWorktree detached = plain;
    detached.isDetached = true;
    VelmoraWorktree detachedWithout = detached;
    detachedWithout.branch.reset();
    VelmoraWorktree noBranch = plain;
    noBranch.branch.reset();
    // One byte past the limit. This and the negative size below are expected to read the same as a
    // size that was never measured.
    VelmoraWorktree tooLarge = worktree(QStringLiteral("large"), std::nullopt, VelmoraWorktree::maxSizeBytes + 1);
    VelmoraWorktree negative = worktree(QStringLiteral("negative"), std::nullopt, -1);
    VelmoraWorktree detailed = plain;
    VelmoraWorktreeDetails details;
    // Sixteen characters, so the cut shows: the commit row expects only the first nine, 012345678.
    details.head = QStringLiteral("0123456789abcdef");
    details.lastCommitDate = QStringLiteral("2026-12-17T10:11:12Z");
    // The unstaged count is left unset on purpose of the comparison with the zero below: the row
    // expects "Staged: 2 · Unstaged: ? · Untracked: 0", so a known zero prints as 0 and only a
    // missing count as a question mark.
    details.stagedCount = 2;
    details.untrackedCount = 0;
    details.upstream = QStringLiteral("origin/main");
    details.retentionRef = QStringLiteral("refs/heads/keep");
    details.retentionSource = QStringLiteral("branch");
    detailed.details = details;
    VelmoraWorktree refWithoutSource = plain;
    // With a ref but no source, the value must end after the ref, without an empty pair of
    // parentheses.
    VelmoraWorktreeDetails onlyRef;
    onlyRef.retentionRef = QStringLiteral("refs/tags/v1");
    refWithoutSource.details = onlyRef;
    // Passing a bucket gives the fixture's worktree its classification evidence, the label and
    // note that the reason row expects on two lines. Without a bucket, as for plain, there is no
    // evidence.
    VelmoraWorktree classified = worktree(QStringLiteral("classified"), VelmoraBoardBucket{});

    // Each row holds its own copy of the worktree, and its description is printed when the row
    // fails. A new value rule needs a row here, plus a variant above if no existing one triggers
    // it.
    const struct {
        const char* what;
        VelmoraWorktree worktree;
        Field field;
        QString expected;
    } cases[] = {
        {"branch", plain, Field::branch, QStringLiteral("feature/plain")},
        {"detached with a branch", detached, Field::branch, QStringLiteral("Detached · feature/plain")},
        {"detached without a branch", detachedWithout, Field::branch, QStringLiteral("Detached HEAD")},
        {"no branch", noBranch, Field::branch, QStringLiteral("Branch unavailable")},
        {"no size", plain, Field::size, QStringLiteral("Size unknown")},
        {"size above the largest", tooLarge, Field::size, QStringLiteral("Size unknown")},
        {"negative size", negative, Field::size, QStringLiteral("Size unknown")},
        {"commit without details", plain, Field::commit, QStringLiteral("Unavailable")},
        {"commit: nine characters", detailed, Field::commit, QStringLiteral("HEAD: 012345678")},
        {"commit date without details", plain, Field::commitDate, QStringLiteral("Unavailable")},
        {"commit date: ten characters", detailed, Field::commitDate, QStringLiteral("Commit date: 2026-12-17")},
        {"changes without details", plain, Field::changes,
         QStringLiteral("Staged: ? · Unstaged: ? · Untracked: ?")},
        {"changes: the missing count is unknown", detailed, Field::changes,
         QStringLiteral("Staged: 2 · Unstaged: ? · Untracked: 0")},
        {"upstream not reported", plain, Field::upstream, QStringLiteral("Upstream: Not reported")},
        {"upstream", detailed, Field::upstream, QStringLiteral("Upstream: origin/main")},
        {"retained by with its source", detailed, Field::retainingRef,
         QStringLiteral("Retained by: refs/heads/keep (branch)")},
        {"retained by without a source", refWithoutSource, Field::retainingRef,
         QStringLiteral("Retained by: refs/tags/v1")},
        {"retained by not reported", plain, Field::retainingRef, QStringLiteral("Retained by: Not reported")},
        {"location", plain, Field::location, QStringLiteral("Location: projects/plain")},
        {"reason without evidence", plain, Field::reason, QStringLiteral("No classification evidence")},
        {"reason: label and note", classified, Field::reason, QStringLiteral("Scanner label\nScanner note")},
        {"facts have no text", plain, Field::facts, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velmora_worktree_card::valueText(c.worktree, c.field), c.expected) << c.what;

    // A valid size is compared with the shared formatter's result instead of a literal, so this
    // checks that the value is passed through unchanged and does not fix the number format.
    const VelmoraWorktree sized = worktree(QStringLiteral("sized"), std::nullopt, 1536);
    EXPECT_EQ(velmora_worktree_card::valueText(sized, Field::size), formattedByteCount(1536));
}

TEST(BoardWorktreeCardRegions, TheDefaultLayoutShowsTheNameAndSizeOnTopAndTheBranchBelow)
{
    const VelmoraWorktree w = worktree(QStringLiteral("w"), std::nullopt, 4096);
    // The null pointer stands for a card without column facts, so nothing is held back as shared.
    // The empty braces give the default layout.
    const VelmoraWorktreeCardRegions regions = VelmoraWorktreeCardRegions::make(w, nullptr, {});

    // The name field's raw value is "worktree", which also appears in the object name checked
    // further down.
    EXPECT_EQ(rawValues(regions.topLeft), QStringList{QStringLiteral("worktree")});
    EXPECT_EQ(rawValues(regions.topRight), QStringList{QStringLiteral("size")});
    EXPECT_TRUE(regions.center.isEmpty());
    EXPECT_TRUE(regions.bottomRight.isEmpty());
    EXPECT_FALSE(regions.showsNoFields);
    // The size is the only field in this corner, which is what lets the region keep its natural
    // width. The bottom right region is empty and so does not.
    EXPECT_TRUE(regions.topRightKeepsNaturalWidth);
    EXPECT_FALSE(regions.bottomRightKeepsNaturalWidth);

    // The facts field has no view when the worktree has no fact to show.
    const QStringList bottom = rawValues(regions.bottomLeft);
    // Comparing two booleans covers both outcomes: the facts view must be there when the worktree
    // has badges and must be absent when it has none.
    EXPECT_EQ(bottom.contains(QStringLiteral("facts")), !w.statusBadges().isEmpty());
    EXPECT_TRUE(bottom.contains(QStringLiteral("branch")));

    const VelmoraWorktreeCardFieldView& name = regions.topLeft.first();
    EXPECT_EQ(name.text, QStringLiteral("w"));
    EXPECT_EQ(name.weight, 600);
    EXPECT_EQ(name.maximumLineCount, 3);
    EXPECT_EQ(name.textSizePoints, 17);
    // The text shows only the name, while the tooltip gives the location, the same path that the
    // location field prints after its prefix.
    EXPECT_EQ(name.tooltip, QStringLiteral("projects/w"));
    EXPECT_EQ(name.objectName, QStringLiteral("VelmoraBoardCardValue-worktree-w"));

    const VelmoraWorktreeCardFieldView& size = regions.topRight.first();
    EXPECT_FALSE(size.wraps);
    // The spoken label puts "Disk size: " before the formatted number, which the visible size text
    // does without.
    EXPECT_EQ(size.accessibilityLabel, QStringLiteral("Disk size: ") + formattedByteCount(4096));
    EXPECT_EQ(size.accessibilityObjectName, QStringLiteral("VelmoraBoardWorktreeSize-w"));
}

TEST(BoardWorktreeCardRegions, StoredPlacementsDecideTheRegionsTheirOrderAndLook)
{
    VelmoraWorktree w = worktree(QStringLiteral("w"));
    VelmoraWorktreeDetails details;
    details.head = QStringLiteral("feedfacecafe");
    w.details = details;

    VelmoraWorktreeCardLayout layout = onlyShowing(
        {{Field::location, Corner::bottomRight}, {Field::commit, Corner::bottomRight}, {Field::size, Corner::center}});
    // Reads back the placement stored just above, so the bottom right corner and the visibility
    // survive. Starting from the default placement here would lose the corner that was asked for.
    Placement commit = layout.placement(Field::commit);
    commit.showsBorder = true;
    commit.textSizePoints = 14;
    commit.icon = VelmoraWorktreeCardIcon::none;
    layout.setPlacement(Field::commit, commit);

    const VelmoraWorktreeCardRegions regions = VelmoraWorktreeCardRegions::make(w, nullptr, layout);
    EXPECT_TRUE(regions.topLeft.isEmpty());
    EXPECT_TRUE(regions.topRight.isEmpty());
    EXPECT_TRUE(regions.bottomLeft.isEmpty());
    EXPECT_EQ(rawValues(regions.center), QStringList{QStringLiteral("size")});
    // Field order, not the order the placements were set.
    EXPECT_EQ(rawValues(regions.bottomRight), (QStringList{QStringLiteral("commit"), QStringLiteral("location")}));
    // The size alone keeps its natural width only in a right region.
    EXPECT_FALSE(regions.topRightKeepsNaturalWidth);
    EXPECT_FALSE(regions.bottomRightKeepsNaturalWidth);

    const VelmoraWorktreeCardFieldView& head = regions.bottomRight.first();
    // The head has twelve characters, feedfacecafe, and nine of them remain after the prefix.
    EXPECT_EQ(head.text, QStringLiteral("HEAD: feedfacec"));
    EXPECT_TRUE(head.isMonospaced);
    EXPECT_TRUE(head.showsBorder);
    EXPECT_EQ(head.textSizePoints, 14);
    EXPECT_TRUE(head.symbol.isEmpty());
    const QVariantMap variant = head.toVariant();
    // Padding goes with the border: the commit view, whose border was switched on, gets 14 by 6,
    // while the location view, left at its default look, gets a horizontal padding of 0.
    EXPECT_EQ(variant.value(QStringLiteral("horizontalPadding")).toInt(), 14);
    EXPECT_EQ(variant.value(QStringLiteral("verticalPadding")).toInt(), 6);
    EXPECT_FALSE(variant.value(QStringLiteral("hasSymbol")).toBool());
    EXPECT_EQ(regions.bottomRight.last().toVariant().value(QStringLiteral("horizontalPadding")).toInt(), 0);
    // The automatic icon of the location is none.
    EXPECT_TRUE(regions.bottomRight.last().symbol.isEmpty());
}

TEST(BoardWorktreeCardRegions, ACardWithEveryFieldHiddenSaysSo)
{
    const VelmoraWorktree w = worktree(QStringLiteral("w"));
    // No fact is involved here: the flag reports that the layout hides everything, not that the
    // regions happen to be empty. The second half of the test separates the two.
    EXPECT_TRUE(VelmoraWorktreeCardRegions::make(w, nullptr, onlyShowing({})).showsNoFields);

    // A shown facts field without a fact still counts as a shown field, only without a view.
    VelmoraWorktree factless = w;
    // Clears the detached state explicitly. The last check still compares against the actual
    // badges, so it holds whether or not the fixture sets another one.
    factless.isDetached = false;
    const VelmoraWorktreeCardRegions onlyFacts =
        VelmoraWorktreeCardRegions::make(factless, nullptr, onlyShowing({{Field::facts, Corner::center}}));
    EXPECT_FALSE(onlyFacts.showsNoFields);
    EXPECT_EQ(onlyFacts.center.isEmpty(), factless.statusBadges().isEmpty());
}

// The facts a card in a column shows, worked out from the column on its own as a single card would:
// the card's badges less those the column's first card shares with every other card.
QStringList factsByTheWholeSection(const VelmoraWorktreeBucketSection& section, const VelmoraWorktree& card)
{
    // Needs at least one card. The test calls this only from its loop over a section's cards, so
    // an empty column never gets here.
    QStringList shared = section.at(0).statusBadges();
    // Starts with the first card's facts and drops whatever any card lacks, leaving the
    // intersection. The first card is visited too, which removes nothing. In a column of one, all
    // its facts count as shared and the card shows none.
    for (const VelmoraWorktree& other : section)
        shared.removeIf([&](const QString& fact) { return !other.statusBadges().contains(fact); });
    // Filtering the card's own list keeps its badge order, which matters because the results are
    // compared as ordered lists.
    QStringList facts = card.statusBadges();
    facts.removeIf([&](const QString& fact) { return shared.contains(fact); });
    return facts;
}

TEST(BoardWorktreeCardRegions, TheCardsOfAColumnShowTheFactsTheColumnDoesNotShare)
{
    struct Card {
        bool dirty = false;
        bool locked = false;
        // No value means the count is unknown, which is a different input from a known count of 0;
        // the columns below use both.
        std::optional<std::int64_t> unmerged;
    };
    // The columns cover none, one, identical and mixed cards, and a card without flags in first
    // and in last place, since the expected result starts from the first card. In the last column
    // all four cards are dirty but the third is not locked, so being locked cannot be shared.
    const QList<QList<Card>> columns = {
        {},
        {{true, true, 3}},
        {{true, false, 2}, {true, true, 3}},
        {{true, true, 3}, {true, true, 3}, {true, true, 3}},
        {{false, false, std::nullopt}, {true, true, 1}},
        {{true, true, 1}, {false, false, std::nullopt}},
        {{true, false, 0}, {false, true, 0}, {true, true, 0}},
        {{true, true, 5}, {true, true, 5}, {true, false, 5}, {true, true, 4}},
    };
    // With facts as the only visible field, the center region can hold at most one view, and its
    // presence depends on the facts alone.
    const VelmoraWorktreeCardLayout layout = onlyShowing({{Field::facts, Corner::center}});
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QList<VelmoraWorktree> worktrees;
        for (const Card& card : columns[c]) {
            // The size is read before the card is appended, so the cards of a column are named w0,
            // w1 and so on, and a failure message identifies the card.
            VelmoraWorktree w = worktree(QStringLiteral("w%1").arg(worktrees.size()), VelmoraBoardBucket::review);
            w.isDirty = card.dirty;
            w.isLocked = card.locked;
            w.unmergedCommits = card.unmerged;
            worktrees << w;
        }
        const VelmoraWorktreeBucketSection section{VelmoraBoardBucket::review, worktrees};
        const VelmoraWorktreeSectionFacts facts(section);
        // For the empty column this is the only check that runs, as the loop below has no card to
        // visit.
        EXPECT_EQ(facts.shared(), section.sharedFacts()) << c;
        for (const VelmoraWorktree& w : section) {
            // The slow, direct calculation is the reference. Both the precomputed facts and the
            // section's own method must match it for every card, so a change to one of them cannot
            // drift from the other unnoticed.
            const QStringList expected = factsByTheWholeSection(section, w);
            EXPECT_EQ(facts.distinct(w), expected) << c << " " << w.id.toStdString();
            EXPECT_EQ(section.distinctFacts(w), expected) << c << " " << w.id.toStdString();
            const VelmoraWorktreeCardText text = VelmoraWorktreeCardText::make(w, &facts, layout);
            EXPECT_EQ(text.badges, expected.join(QStringLiteral(" · "))) << c << " " << w.id.toStdString();
            // A card without a fact of its own has no facts view.
            ASSERT_EQ(text.regions.center.size(), expected.isEmpty() ? 0 : 1) << c << " " << w.id.toStdString();
            // The size was asserted just before, so index 0 is read only when a view exists. The
            // view keeps the facts as a list, whereas the card text joins them into one string.
            if (!expected.isEmpty()) {
                EXPECT_EQ(text.regions.center[0].badges, expected) << c << " " << w.id.toStdString();
            }
        }
    }
}

TEST(BoardWorktreeCardFooter, ShowsTheEvidenceUnlessTheReasonFieldDoesAndAlwaysTheInspectionIssue)
{
    VelmoraWorktree classified = worktree(QStringLiteral("c"), VelmoraBoardBucket{});
    VelmoraWorktree unclassified = worktree(QStringLiteral("u"));
    // Copied from the unclassified worktree, so its footer must show the missing evidence line
    // first and the issue after it, not one in place of the other.
    VelmoraWorktree failing = unclassified;
    failing.inspectionIssue = QStringLiteral("git status failed");
    const VelmoraWorktreeCardLayout showingReason = onlyShowing({{Field::reason, Corner::center}});

    // Texts and symbols are parallel lists, one entry for each footer line; the note has an empty
    // symbol. Evidence gives two lines by default and none when the reason field shows it, but the
    // "No classification evidence" line stays in either layout.
    const struct {
        const char* what;
        VelmoraWorktree worktree;
        VelmoraWorktreeCardLayout layout;
        QStringList texts;
        QStringList symbols;
    } cases[] = {
        {"evidence", classified, {}, {QStringLiteral("Scanner label"), QStringLiteral("Scanner note")},
         {QStringLiteral("checkmark.shield"), QString()}},
        {"evidence shown by the reason field", classified, showingReason, {}, {}},
        {"no evidence", unclassified, {}, {QStringLiteral("No classification evidence")},
         {QStringLiteral("questionmark.folder")}},
        {"no evidence even with the reason field", unclassified, showingReason,
         {QStringLiteral("No classification evidence")}, {QStringLiteral("questionmark.folder")}},
        {"inspection issue", failing, {},
         {QStringLiteral("No classification evidence"), QStringLiteral("git status failed")},
         {QStringLiteral("questionmark.folder"), QStringLiteral("exclamationmark.triangle")}},
    };
    for (const auto& c : cases) {
        const QList<VelmoraWorktreeCardFooterLine> lines = velmora_worktree_card::footer(c.worktree, c.layout);
        QStringList texts;
        QStringList symbols;
        for (const VelmoraWorktreeCardFooterLine& line : lines) {
            texts << line.text;
            symbols << line.symbol;
        }
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(symbols, c.symbols) << c.what;
    }

    const QList<VelmoraWorktreeCardFooterLine> evidence = velmora_worktree_card::footer(classified, {});
    // Stops the test when the count is wrong, because the checks below index both lines.
    ASSERT_EQ(evidence.size(), 2);
    EXPECT_EQ(evidence[0].accessibilityLabel, QStringLiteral("Evidence: Scanner label"));
    EXPECT_FALSE(evidence[0].isIndented);
    EXPECT_TRUE(evidence[1].isIndented);
    // The indentation flag becomes a number in the variant form: the note, which is indented under
    // its label, gets 20.
    EXPECT_EQ(velmora_worktree_card::toVariant(evidence)[1].toMap().value(QStringLiteral("indent")).toInt(), 20);
}

} // namespace
