/*
 * Checks how a group of worktrees adds up to one disk size, and how that total is worded. A
 * worktree lying inside another measured one is not added again, and ids without a usable size are
 * counted apart. Hand-written groups fix the rules, then larger generated groups are compared with
 * a simple second calculation, both directly and through a stretch of places. The remaining tests
 * cover overflow, byte texts, and the help lines in English and in translation.
 */
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/board/velmora_worktree_places.h"

#include "board/board_fixtures.h"
#include "model/application_language_scope.h"
#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace {

// An empty ancestor list leaves sizeAncestorIDs as the fixture made it, so a row without ancestors
// doesn't set the optional field to an empty list.
VelmoraWorktree sized(const char* id, std::optional<std::int64_t> size, QStringList ancestors = {})
{
    VelmoraWorktree w = test_support::worktree(id);
    w.sizeBytes = size;
    if (!ancestors.isEmpty())
        w.sizeAncestorIDs = ancestors;
    return w;
}

// The first size too large to count: the rows below take k2p53 - 1 as measured and k2p53 as
// unmeasured.
constexpr std::int64_t k2p53 = 9'007'199'254'740'992;

} // namespace

TEST(VelmoraWorktreeSizeTotalTest, Totals)
{
    struct Row {
        const char* name;
        QList<VelmoraWorktree> group;
        VelmoraWorktreeSizeTotal expected;
    };
    // Expected values are bytes, isUnknown, unmeasuredCount and nestedCount. In the row where A is
    // measured only at its repeat, the first A decides, so A stays unmeasured, the later 100 is
    // ignored and B's 40 is added: 40 bytes, one unmeasured, none nested. An empty group is a
    // known 0, while a group with no usable size is unknown.
    const Row rows[] = {
        {"empty", {}, {0, false, 0, 0}},
        {"one unmeasured", {sized("a", std::nullopt)}, {0, true, 1, 0}},
        {"repeated id counts the first", {sized("a", 5), sized("a", 7)}, {5, false, 0, 0}},
        {"repeat of an unmeasured id", {sized("a", std::nullopt), sized("a", 7)}, {0, true, 1, 0}},
        {"nested in an id measured only at its repeat", {sized("A", std::nullopt), sized("A", 100), sized("B", 40, {"A"})},
         {40, false, 1, 0}},
        {"nested counted once", {sized("A", 100), sized("B", 40, {"A"})}, {100, false, 0, 1}},
        {"enclosing unmeasured", {sized("A", std::nullopt), sized("B", 40, {"A"})}, {40, false, 1, 0}},
        {"ancestor outside the group", {sized("B", 40, {"Z"})}, {40, false, 0, 0}},
        {"own id as ancestor", {sized("A", 10, {"A"}), sized("B", 5)}, {15, false, 0, 0}},
        {"nested twice", {sized("A", 100), sized("B", 40, {"A"}), sized("C", 1, {"B", "A"})}, {100, false, 0, 2}},
        {"2^53 and negative are unmeasured", {sized("a", k2p53), sized("b", -1), sized("c", 3)}, {3, false, 2, 0}},
        {"largest usable size", {sized("a", k2p53 - 1)}, {k2p53 - 1, false, 0, 0}},
        {"all unusable", {sized("a", k2p53), sized("b", -1)}, {0, true, 2, 0}},
        {"one measured", {sized("a", 5)}, {5, false, 0, 0}},
        {"one empty", {sized("a", 0)}, {0, false, 0, 0}},
        {"one negative", {sized("a", -1)}, {0, true, 1, 0}},
        {"one at 2^53", {sized("a", k2p53)}, {0, true, 1, 0}},
        {"one with its own id as ancestor", {sized("A", 10, {"A"})}, {10, false, 0, 0}},
    };
    for (const Row& r : rows) {
        const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(r.group);
        EXPECT_EQ(total, r.expected) << r.name << ": " << total.bytes << " " << total.isUnknown << " "
                                     << total.unmeasuredCount << " " << total.nestedCount;
    }
}

namespace {

// The total worked out the plain way: each id's first worktree decides whether the id is measured;
// a measured worktree counts unless one of its ancestors (other than itself) is a measured id.
VelmoraWorktreeSizeTotal plainTotal(const QList<VelmoraWorktree>& group)
{
    // Every id's state is settled before any size is added, because an ancestor may stand later in
    // the group than the worktree nested in it.
    std::map<QString, bool> measuredIDs;
    QList<VelmoraWorktree> measured;
    for (const VelmoraWorktree& w : group) {
        if (measuredIDs.count(w.id))
            continue;
        const bool usable = w.sizeBytes && *w.sizeBytes >= 0 && *w.sizeBytes <= VelmoraWorktree::maxSizeBytes;
        measuredIDs[w.id] = usable;
        if (usable)
            measured << w;
    }
    VelmoraWorktreeSizeTotal total;
    for (const VelmoraWorktree& w : measured) {
        bool nested = false;
        // count() is asked before operator[], which would otherwise insert absent ancestors into
        // the map and so raise the unmeasured count taken from its size below. A worktree's own id
        // is skipped, since it would otherwise count as nested in itself.
        for (const QString& ancestor : w.sizeAncestorIDs.value_or(QStringList()))
            nested = nested || (ancestor != w.id && measuredIDs.count(ancestor) && measuredIDs[ancestor]);
        if (nested)
            ++total.nestedCount;
        else
            total.bytes += *w.sizeBytes;
    }
    total.unmeasuredCount = qsizetype(measuredIDs.size()) - measured.size();
    if (!measuredIDs.empty() && measured.isEmpty()) {
        total.bytes = 0;
        total.isUnknown = true;
    }
    return total;
}

} // namespace

// Groups of every size around the table's growth, with repeated ids, ids that differ in one
// character or only in length, unmeasured worktrees and ancestors inside and outside the group,
// add up as the plain way does.
TEST(VelmoraWorktreeSizeTotalTest, LargeGroupsAddUpAsThePlainWay)
{
    for (const int count : {1, 7, 8, 9, 16, 17, 33, 1000, 4099}) {
        QList<VelmoraWorktree> group;
        for (int i = 0; i < count; ++i) {
            // Every fifth id repeats an earlier one; "w1", "w10", "w100" share their beginnings.
            const int n = i % 5 == 4 ? i / 2 : i;
            // Sizes differ by index, so taking a repeat instead of the first worktree changes the
            // sum: w2 has 1002 at index 2 and 1004 at index 4.
            std::optional<std::int64_t> size = 1000 + i;
            if (i % 7 == 3)
                size.reset();
            QStringList ancestors;
            if (i % 3 == 1)
                ancestors << QStringLiteral("w%1").arg(i - 1);
            if (i % 11 == 2)
                ancestors << QStringLiteral("absent%1").arg(i) << QStringLiteral("w%1").arg(i);
            group << sized(QStringLiteral("w%1").arg(n).toUtf8().constData(), size, ancestors);
        }
        // For count 7, w1 is nested in w0, w3 is unmeasured and the second w2 is ignored. That
        // leaves 1000 + 1002 + 1005 + 1006 = 4013 bytes, with one nested and one unmeasured.
        const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(group);
        const VelmoraWorktreeSizeTotal expected = plainTotal(group);
        EXPECT_EQ(total, expected) << count << ": " << total.bytes << " " << total.unmeasuredCount << " "
                                   << total.nestedCount << " / " << expected.bytes << " "
                                   << expected.unmeasuredCount << " " << expected.nestedCount;
        // The same group read through its places in a list that holds other worktrees too, as a
        // stretch of a longer list of places.
        QList<VelmoraWorktree> source;
        // The list of places becomes 0, 1, 3, 5 and so on, ending in 0 again. Both zeros point at
        // an "other" worktree and lie outside the stretch from 1 with length count, so reading one
        // place too far on either side would bring in a worktree that isn't in the group.
        QList<qsizetype> places{0};
        for (const VelmoraWorktree& w : std::as_const(group)) {
            source << sized("other", 1, {w.id});
            places << source.size();
            source << w;
        }
        places << 0;
        EXPECT_EQ(VelmoraWorktreePlaces(source, places, 1, count).sizeTotal(), expected) << count << ", by places";
    }
}

TEST(VelmoraWorktreeSizeTotalTest, OverflowingSumIsUnknownWithCounts)
{
    QList<VelmoraWorktree> group;
    // 1025 times 2^53 - 1 is 2^63 + 2^53 - 1025, above the 64-bit maximum of 2^63 - 1. With 1024
    // the sum is 2^63 - 1024, which fits.
    for (int i = 0; i < 1025; ++i)
        group << sized(QStringLiteral("w%1").arg(i).toUtf8().constData(), k2p53 - 1);
    // Neither adds bytes, but both must still be counted when the sum itself is given up as
    // unknown.
    group << sized("unmeasured", std::nullopt) << sized("nested", 1, {"w0"});
    const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(group);
    EXPECT_TRUE(total.isUnknown);
    EXPECT_EQ(total.bytes, 0);
    EXPECT_EQ(total.unmeasuredCount, 1);
    EXPECT_EQ(total.nestedCount, 1);

    // 1024 of them still fit.
    group = group.mid(0, 1024);
    EXPECT_FALSE(VelmoraWorktree::sizeTotal(group).isUnknown);
    EXPECT_EQ(VelmoraWorktree::sizeTotal(group).bytes, 1024 * (k2p53 - 1));
}

TEST(VelmoraWorktreeSizeTotalTest, ByteCounts)
{
    // Byte texts are the same in every application language.
    test_support::ApplicationLanguageScope vietnamese(QStringLiteral("vi"));
    struct Row {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000 and show one decimal, so 1049 gives 1.0 KB and 1051 gives 1.1 KB. The
    // unit is chosen before rounding, which is why 999'999 reads 1000.0 KB and not 1.0 MB.
    // Negative counts stay in plain bytes, and TB is the largest unit, however large the number.
    const Row rows[] = {
        {0, "0 B"},
        {-5, "-5 B"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1049, "1.0 KB"},
        {1051, "1.1 KB"},
        {999'999, "1000.0 KB"},
        {1'500'000, "1.5 MB"},
        {1'234'567'890, "1.2 GB"},
        {2'000'000'000'000, "2.0 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9223372.0 TB"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(formattedByteCount(r.bytes), QString::fromUtf8(r.text)) << r.bytes;
}

TEST(VelmoraWorktreeSizeTotalTest, TotalTextsAndHelp)
{
    test_support::EnglishLanguageScope english;
    const QString first = QStringLiteral("Disk usage of the worktrees included in this total, not guaranteed reclaimable space.");
    struct Row {
        VelmoraWorktreeSizeTotal total;
        const char* text;
        QStringList help;
    };
    // The help starts with the general line, then names nested worktrees, then unmeasured ones,
    // leaving out a line whose count is 0. The text gets "≥" when the total is known but some
    // worktrees are unmeasured.
    const Row rows[] = {
        {{0, false, 0, 0}, "0 B", {first}},
        {{0, true, 1, 0}, "Size unknown",
         {first, "1 worktree has no size measurement; any displayed total is a lower bound."}},
        {{40, false, 1, 0}, "≥ 40 B", {first, "1 worktree has no size measurement; any displayed total is a lower bound."}},
        {{1'500'000, false, 0, 1}, "1.5 MB",
         {first, "1 nested worktree is already included in an enclosing worktree's size and counted only once."}},
        {{0, true, 3, 2}, "Size unknown",
         {first, "2 nested worktrees are already included in an enclosing worktree's size and counted only once.",
          "3 worktrees have no size measurement; any displayed total is a lower bound."}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(worktreeSizeTotalText(r.total), QString::fromUtf8(r.text));
        EXPECT_EQ(worktreeSizeTotalHelp(r.total), r.help.join(u'\n'));
    }
}

TEST(VelmoraWorktreeSizeTotalTest, HelpIsTranslated)
{
    // Each translation places the count and its own ending; none shows the English endings.
    for (const char* code : {"zh-Hans", "ja", "ko", "th", "vi"}) {
        test_support::ApplicationLanguageScope language(QString::fromLatin1(code));
        // The two counts differ, so swapping them between the lines would show.
        const QString help = worktreeSizeTotalHelp({0, true, 3, 2});
        const QStringList lines = help.split(u'\n');
        // A fatal check, because the lines are indexed up to 2 right after it.
        ASSERT_EQ(lines.size(), 3) << code;
        EXPECT_TRUE(lines[1].contains(u'2')) << code;
        EXPECT_TRUE(lines[2].contains(u'3')) << code;
        for (const char* english : {" is ", "s are", " has ", "s have"})
            EXPECT_FALSE(help.contains(QLatin1String(english))) << code << ": " << help.toStdString();
        // An unknown total needs its translated text even when both counts are 0.
        EXPECT_NE(worktreeSizeTotalText({0, true, 0, 0}), u"Size unknown") << code;
    }
}
