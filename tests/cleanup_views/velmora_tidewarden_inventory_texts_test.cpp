/*
 * Checks the order of worktree lists and the texts made from whole inventories: listing lines,
 * size totals, bucket copies, change summaries, notices, ages and shortened paths. The functions
 * are called with plain values or fixture worktrees and return strings or lists, so no test
 * depends on another. The bucket copy combines several of these pieces, a heading, a total and
 * listing lines, and adds guidance that depends on the stage and on whether the scan was complete.
 * Sizes that are absent, negative or as large as 2^53 are handled as unmeasured throughout.
 */
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"

#include "cleanup_views/cleanup_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using namespace velmora::cleanup_test;
namespace inventoryTexts = velmora::velmora_tidewarden_inventory_texts;
namespace order = velmora::velmora_tidewarden_worktree_order;

namespace {

// The tests use this size as the limit at which a byte count stops being believed. It must sort
// and print like a missing size, not like a huge one.
constexpr std::int64_t k2To53 = 9'007'199'254'740'992;

QStringList ids(const QList<VelmoraWorktree>& worktrees)
{
    QStringList list;
    for (const VelmoraWorktree& worktree : worktrees)
        list << worktree.id;
    return list;
}

TEST(TidewardenWorktreeOrder, StageListsPutMeasuredSizesFirstThenFolderNamesAsAFileBrowserDoes)
{
    QList<VelmoraWorktree> worktrees{
        worktree("u", "unmeasured"),           worktree("f10", "feature-10", 5 * kGB), worktree("f2", "feature-2", 5 * kGB),
        worktree("big", "zeta", 9 * kGB),      worktree("huge", "alpha", k2To53), worktree("neg", "beta", -1),
        worktree("F2b", "Feature-2", 5 * kGB),
    };
    // Index 6 is the last entry, "Feature-2", which ties with "feature-2" in size and, with case
    // ignored, in name. The new id sorts before "f2", so the tie can only be settled as expected
    // by comparing ids. An entry inserted before it would shift the index.
    worktrees[6].id = QStringLiteral("a-first");
    const QStringList sorted = ids(order::sortedBySize(worktrees));
    // 9 GB first; the three 5 GB ones by folder name, digits by value, case ignored (equal names
    // then by id); the unmeasured ones (absent, 2^53, negative) by folder name.
    EXPECT_EQ(sorted, (QStringList{"big", "a-first", "f2", "f10", "huge", "neg", "u"}));
}

// By code point "B" (66) comes before "a" (97) and "b" (98), unlike in the stage lists, where case
// is ignored.
TEST(TidewardenWorktreeOrder, InsideARepositoryFolderNamesCompareByCodePoint)
{
    QList<VelmoraWorktree> worktrees{worktree("2", "b"), worktree("3", "B"), worktree("1", "b"), worktree("4", "a")};
    // A stable sort would leave equal elements in input order, with id 2 before id 1. The expected
    // result has 1 first, so the comparison itself must break ties by id.
    std::stable_sort(worktrees.begin(), worktrees.end(), order::precedesByFolderName);
    EXPECT_EQ(ids(worktrees), (QStringList{"3", "4", "1", "2"}));
}

TEST(TidewardenWorktreeOrder, ListingLinesNumberTheWorktreeAndGiveItsReason)
{
    VelmoraWorktree detached = worktree("d", "scratch", std::nullopt, std::nullopt);
    detached.inspectionIssue = QStringLiteral("unreadable");
    // The index counts from zero and the printed number from one, so 0 gives "1." and 4 gives "5."
    // below.
    const QStringList lines = order::listingLines(0, detached, VelmoraWorktreeToolName::viduza);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("1. work/scratch · Detached HEAD · —"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("   Reason: "))) << lines[1].toStdString();
    // The prefix is three spaces plus "Reason: ", 11 characters in all, so the rest of the line
    // must be the bare sentence.
    EXPECT_EQ(lines[1].mid(11), detached.reviewReason().sentence);

    const QStringList sized = order::listingLines(4, worktree("s", "app", 2'500'000'000), VelmoraWorktreeToolName::viduza);
    EXPECT_EQ(sized[0], QStringLiteral("5. work/app · main · 2.5 GB"));
    // The size limit applies to listing lines too: 2^53 bytes prints a dash, not a number of
    // petabytes.
    const QStringList huge = order::listingLines(0, worktree("h", "app", k2To53), VelmoraWorktreeToolName::viduza);
    EXPECT_TRUE(huge[0].endsWith(QStringLiteral(" · —")));
}

TEST(TidewardenWorktreeOrder, SubmoduleLinesListTheNonZeroCounts)
{
    struct Row {
        std::optional<std::int64_t> staged, unstaged, untracked;
        const char* expected;
    };
    // Zero and absent counts are both left out of the list, but they differ once nothing is left
    // to list. All absent means the status is unavailable, while all zero means no changes were
    // reported.
    const Row rows[] = {
        {2, std::nullopt, 0, "lib submodule: 2 staged inside"},
        {std::nullopt, std::nullopt, std::nullopt, "lib submodule: nested status unavailable"},
        {0, 0, 0, "lib submodule: no nested file changes reported"},
        {1, 3, 4, "lib submodule: 1 staged · 3 unstaged · 4 untracked inside"},
        {std::nullopt, std::nullopt, 5, "lib submodule: 5 untracked inside"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(order::submoduleLine({QStringLiteral("lib"), row.staged, row.unstaged, row.untracked}),
                  QString::fromUtf8(row.expected));
}

TEST(TidewardenWorktreeOrder, StartupDiskLineUsesTheByteTexts)
{
    // The first argument is the capacity and the second the used space, the reverse of their order
    // in the text. Swapping them would print 1.0 TB used of 250.0 GB.
    EXPECT_EQ(order::startupDiskLine(1'000'000'000'000, 250'000'000'000),
              QStringLiteral("250.0 GB used of 1.0 TB on startup disk"));
}

TEST(TidewardenInventoryTexts, SizeSummaryRoundsToGigabytes)
{
    struct Row {
        const char* name;
        QList<VelmoraWorktree> worktrees;
        const char* expected;
    };
    // Below 100 GB one decimal is shown, and from there on none. The choice is made before
    // rounding, so 99.96 becomes "100.0" while 150.4 becomes "150". A total that rounds to nothing
    // is a bare "0", as with 0.04 GB, but 0.05 GB rounds up to 0.1. One unmeasured worktree among
    // measured ones turns the sum into a lower bound, and with none measured there is only a dash.
    const Row rows[] = {
        {"empty", {}, "0 GB"},
        {"unknown", {worktree("a", "a")}, "— GB"},
        {"40 MB", {worktree("a", "a", 40'000'000)}, "0 GB"},
        {"50 MB", {worktree("a", "a", 50'000'000)}, "0.1 GB"},
        {"99.96 GB", {worktree("a", "a", 99'960'000'000)}, "100.0 GB"},
        {"150.4 GB", {worktree("a", "a", 150'400'000'000)}, "150 GB"},
        {"lower bound", {worktree("a", "a", 2'500'000'000), worktree("b", "b")}, "≥ 2.5 GB"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(inventoryTexts::sizeSummary(row.worktrees), QString::fromUtf8(row.expected)) << row.name;
}

TEST(TidewardenInventoryTexts, AnEmptyBucketCopiesFiveLines)
{
    // The last argument tells whether the scan was incomplete. The five lines are heading, totals,
    // the read-only sentence, a blank line and the empty-bucket sentence.
    const QString text = inventoryTexts::bucketCopyText(VelmoraWorktreeToolName::viduza, VelmoraTidewardenStage::decide, {}, false);
    EXPECT_EQ(text, QStringLiteral("Velmora Viduza · Inspect\n0 worktrees · 0 GB\nRead-only inventory snapshot; this list "
                                   "does not authorize changes or cleanup.\n\nNo worktrees in this bucket."));
    // An empty retire bucket gets no guidance either.
    const QString retire = inventoryTexts::bucketCopyText(VelmoraWorktreeToolName::tidewarden, VelmoraTidewardenStage::retire, {}, true);
    EXPECT_TRUE(retire.startsWith(QStringLiteral("Velmora Tidewarden · Remove worktree\n")));
    // Here the scan is marked incomplete as well, yet the text still ends with the empty-bucket
    // sentence: with no worktree listed, neither ending is added.
    EXPECT_TRUE(retire.endsWith(QStringLiteral("No worktrees in this bucket.")));
}

TEST(TidewardenInventoryTexts, TheRetireBucketEndsWithGuidanceOrTheIncompleteScanSentence)
{
    const QList<VelmoraWorktree> one{worktree("a", "app", 1'200'000'000)};
    const QString guided = inventoryTexts::bucketCopyText(VelmoraWorktreeToolName::viduza, VelmoraTidewardenStage::retire, one, false);
    const QStringList lines = guided.split(u'\n');
    // Heading, totals, read-only sentence and a blank line make four. The worktree adds two, a
    // blank line one and the guidance five, which gives 12.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[1], QStringLiteral("1 worktree · 1.2 GB"));
    EXPECT_EQ(lines[4], QStringLiteral("1. work/app · main · 1.2 GB"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("Completed linked-worktree removal guidance (read-only):"));
    EXPECT_EQ(lines[9], QStringLiteral("The agent then performs the native Git command separately: git worktree remove -- "
                                       "\"/verified/absolute/worktree\""));
    // These are lengths in UTF-8 bytes, not characters. They catch an edit to the long texts
    // without repeating them here, so a change of wording that alters the length must update the
    // number.
    EXPECT_EQ(inventoryTexts::removalGuidance().toUtf8().size(), 1172);
    EXPECT_EQ(inventoryTexts::incompleteScanSentence().toUtf8().size(), 92);

    const QString incomplete = inventoryTexts::bucketCopyText(VelmoraWorktreeToolName::viduza, VelmoraTidewardenStage::retire, one, true);
    EXPECT_TRUE(incomplete.endsWith(QStringLiteral("\n\n") + inventoryTexts::incompleteScanSentence()));
    // Other stages never carry guidance.
    const QString land = inventoryTexts::bucketCopyText(VelmoraWorktreeToolName::viduza, VelmoraTidewardenStage::integrate, one, false);
    // The same worktree in another stage gives the first six lines only, without the blank line
    // and the guidance.
    EXPECT_EQ(land.split(u'\n').size(), 6);
}

TEST(TidewardenInventoryTexts, ChangeSummaryListsPresentCountsAndSubmodules)
{
    VelmoraWorktree counted = worktree("a", "a");
    counted.details = VelmoraWorktreeDetails{};
    // A zero count is listed here because it was reported, unlike in the submodule lines, which
    // drop zeros. The untracked count is never set, so it is left out.
    counted.details.edit().stagedCount = 0;
    counted.details.edit().unstagedCount = 2;
    EXPECT_EQ(inventoryTexts::changeSummary(counted), QStringLiteral("0 staged · 2 unstaged"));

    // Submodules follow the counts, one per line in the order given. The second has no counts, so
    // it shows that such a submodule still gets a line.
    counted.details.edit().submoduleChanges = QList<VelmoraSubmoduleChange>{{QStringLiteral("vendor/lib"), 1, std::nullopt, std::nullopt},
                                                                           {QStringLiteral("docs"), {}, {}, {}}};
    EXPECT_EQ(inventoryTexts::changeSummary(counted), QStringLiteral("0 staged · 2 unstaged\nvendor/lib submodule: 1 staged inside\n"
                                                            "docs submodule: nested status unavailable"));

    VelmoraWorktree dirty = worktree("b", "b");
    // The dirty flag matters only when there are no counts to show. It keeps a worktree with known
    // but uncounted changes from reading as unchanged.
    dirty.isDirty = true;
    EXPECT_EQ(inventoryTexts::changeSummary(dirty), QStringLiteral("Dirty · counts unavailable"));
    EXPECT_EQ(inventoryTexts::changeSummary(worktree("c", "c")), QStringLiteral("No reported changes"));
}

TEST(TidewardenInventoryTexts, NoticesFollowTheInventoryState)
{
    // Without an inventory the issue notice is an empty optional, while the coverage notice is an
    // empty string. Callers must test the two in different ways.
    EXPECT_EQ(inventoryTexts::issueNotice(std::nullopt), std::nullopt);
    EXPECT_EQ(inventoryTexts::coverageNotice(std::nullopt), QString());

    VelmoraWorktreeInventory scanning = readyInventory();
    // While a scan runs its issues are not reported, so three of them give no notice and no
    // attention text. The count of checkouts outside the root is still told, here in the singular.
    scanning.state = VelmoraWorktreeInventory::State::scanning;
    scanning.scanIssueCount = 3;
    scanning.outsideRootCount = 1;
    EXPECT_EQ(inventoryTexts::issueNotice(scanning), std::nullopt);
    EXPECT_EQ(inventoryTexts::attentionText(scanning), std::nullopt);
    EXPECT_TRUE(inventoryTexts::coverageNotice(scanning).startsWith(QStringLiteral("1 checkout is outside")));

    VelmoraWorktreeInventory ready = readyInventory();
    ready.scanIssueCount = 2;
    EXPECT_EQ(inventoryTexts::attentionText(ready), QStringLiteral("Scan incomplete"));
    EXPECT_EQ(inventoryTexts::issueNotice(ready),
              QStringLiteral("Some repositories could not be inspected. Check directory access, then refresh."));
    // The two scan issues are still set, so this shows that missing folder access takes precedence
    // in the attention text.
    ready.folderAccessRequiredCount = 1;
    ready.outsideRootCount = 2;
    ready.isTruncated = true;
    EXPECT_EQ(inventoryTexts::attentionText(ready), QStringLiteral("Needs folder access"));
    const QString notice = inventoryTexts::coverageNotice(ready);
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Viduza needs read-only access")));
    // The searched text runs across the end of one sentence into the next. It thereby checks the
    // order (access, outside checkouts, inventory limit) and the single space between them, as
    // well as the plural.
    EXPECT_TRUE(notice.contains(QStringLiteral("again. 2 checkouts are outside Velmora's authorized scan folders, so they "
                                               "are not shown. To include them, click + beside Worktree groups")));
    EXPECT_TRUE(notice.contains(QStringLiteral("scan again. Velmora reached the inventory limit")));
}

TEST(TidewardenInventoryTexts, RemovedWorktreesTellTheirRecoveredSpaceAndAge)
{
    const auto removed = [](std::optional<std::int64_t> size) {
        return TidewardenRemovedWorktree{worktree("r", "r", size), 0};
    };
    EXPECT_EQ(inventoryTexts::recoveredSpaceText(removed(1'500'000'000)), QStringLiteral("≈ 1.5 GB recovered"));
    EXPECT_EQ(inventoryTexts::recoveredSpaceText(removed(std::nullopt)), QStringLiteral("Recovery unknown"));
    // A size that cannot be believed must not be shown as recovered space, so 2^53 and negative
    // values read like an absent size.
    EXPECT_EQ(inventoryTexts::recoveredSpaceText(removed(k2To53)), QStringLiteral("Recovery unknown"));
    EXPECT_EQ(inventoryTexts::recoveredSpaceText(removed(-5)), QStringLiteral("Recovery unknown"));

    struct Row {
        std::int64_t elapsed;
        const char* expected;
    };
    // Ages are cut down to whole units, never rounded up: 3,599 seconds is 59 minutes and 86,399
    // seconds is 23 hours. A negative age, as after a clock was set back, counts as "Just now".
    const Row rows[] = {{-30, "Just now"}, {59, "Just now"},      {60, "1 min ago"},  {3'599, "59 min ago"},
                        {3'600, "1 hr ago"}, {86'399, "23 hr ago"}, {172'800, "2 d ago"}};
    for (const Row& row : rows)
        EXPECT_EQ(inventoryTexts::relativeAge(1'000'000, 1'000'000 + row.elapsed), QString::fromUtf8(row.expected)) << row.elapsed;
    // The true difference is 2^64 - 1 seconds, more than a signed 64-bit integer holds. The result
    // must stop at the largest value, giving 106751991167300 days, instead of overflowing.
    EXPECT_EQ(inventoryTexts::relativeAge(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
              QString::number(std::numeric_limits<std::int64_t>::max() / 86'400) + QStringLiteral(" d ago"));
}

TEST(TidewardenInventoryTexts, HomeAbbreviationKeepsLookalikeFolders)
{
    // The home path ends in a slash, yet the folder without one must still match and become "~". A
    // prefix counts only at a folder boundary, so "/Users/ab" is kept although it starts with
    // "/Users/a".
    const QString home = QStringLiteral("/Users/a/");
    EXPECT_EQ(inventoryTexts::abbreviatingHomeDirectory(QStringLiteral("/Users/a"), home), QStringLiteral("~"));
    EXPECT_EQ(inventoryTexts::abbreviatingHomeDirectory(QStringLiteral("/Users/a/src/x"), home), QStringLiteral("~/src/x"));
    EXPECT_EQ(inventoryTexts::abbreviatingHomeDirectory(QStringLiteral("/Users/ab/x"), home), QStringLiteral("/Users/ab/x"));
    EXPECT_EQ(inventoryTexts::abbreviatingHomeDirectory(QStringLiteral("/tmp"), home), QStringLiteral("/tmp"));
}

} // namespace
