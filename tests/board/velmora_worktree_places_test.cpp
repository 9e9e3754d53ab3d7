/*
 * Checks an ordered view that reads worktrees from a list through a second list of indexes,
 * several views sharing the same indexes by taking neighbouring stretches. Helpers build worktrees
 * from short names and turn a view back into ids, so results compare as plain id lists. The tests
 * cover reading, filtering, later changes of the source list, and equality.
 */
#include "VelmoraRelay/board/velmora_worktree_places.h"

#include "board/board_fixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using test_support::worktree;

namespace {

// Walks the range itself instead of calling at() or toList(), so checks made with it depend on
// begin(), end() and the iterator's order.
QStringList ids(const VelmoraWorktreePlaces& worktrees)
{
    QStringList out;
    for (const VelmoraWorktree& w : worktrees)
        out << w.id;
    return out;
}

QList<VelmoraWorktree> listOf(std::initializer_list<const char*> names)
{
    QList<VelmoraWorktree> made;
    for (const char* name : names)
        made << worktree(name, VelmoraBoardBucket::review);
    return made;
}

} // namespace

// Stretches of one list of places each read their own worktrees, in the order of their places.
TEST(VelmoraWorktreePlacesTest, StretchesOfSharedPlacesReadTheirOwnWorktrees)
{
    const QList<VelmoraWorktree> source = listOf({"a", "b", "c", "d", "e"});
    // Each place is an index into source: the stretch from 2 with count 3 reads indexes 2, 1 and
    // 3, giving c, b, d. Reading source directly from 2 would give c, d, e.
    const QList<qsizetype> places{4, 0, 2, 1, 3};
    struct Row {
        qsizetype from, count;
        QStringList expected;
    };
    // The row from 5 with count 0 starts just past the last place and is a valid empty stretch.
    for (const Row& row : {Row{0, 2, {"e", "a"}}, Row{2, 3, {"c", "b", "d"}}, Row{4, 1, {"d"}}, Row{5, 0, {}},
                           Row{0, 5, {"e", "a", "c", "b", "d"}}}) {
        const VelmoraWorktreePlaces stretch(source, places, row.from, row.count);
        SCOPED_TRACE(row.expected.join(u',').toStdString());
        EXPECT_EQ(ids(stretch), row.expected);
        EXPECT_EQ(stretch.size(), row.expected.size());
        EXPECT_EQ(stretch.isEmpty(), row.expected.isEmpty());
        EXPECT_EQ(stretch.end() - stretch.begin(), row.expected.size());
        for (qsizetype i = 0; i < stretch.size(); ++i)
            EXPECT_EQ(stretch.at(i).id, row.expected.at(i));
        if (!stretch.isEmpty())
            EXPECT_EQ(stretch.first().id, row.expected.first());
        QStringList copied;
        for (const VelmoraWorktree& w : stretch.toList())
            copied << w.id;
        EXPECT_EQ(copied, row.expected);
    }
    EXPECT_EQ(ids(VelmoraWorktreePlaces(source)), (QStringList{"a", "b", "c", "d", "e"}));
    // An index may occur twice, and both readings are kept: 3, 3, 0 gives d, d, a.
    EXPECT_EQ(ids(VelmoraWorktreePlaces(source, {3, 3, 0})), (QStringList{"d", "d", "a"}));
    EXPECT_TRUE(VelmoraWorktreePlaces().isEmpty());
}

// Leaving worktrees out of one stretch leaves the stretches beside it, which read the same places,
// as they were; a later change of the list they come from does not show through either.
TEST(VelmoraWorktreePlacesTest, StretchesStayAsTakenWhenOneIsFilteredOrTheListChanges)
{
    QList<VelmoraWorktree> source = listOf({"a", "b", "c", "d", "e"});
    const QList<qsizetype> places{4, 0, 2, 1, 3};
    VelmoraWorktreePlaces first(source, places, 0, 2);
    VelmoraWorktreePlaces middle(source, places, 2, 2);
    const VelmoraWorktreePlaces last(source, places, 4, 1);

    // middle starts as c, b; dropping c must not touch the places list that its neighbours read.
    middle.removeIf([](const VelmoraWorktree& w) { return w.id == u"c"; });
    EXPECT_EQ(ids(middle), QStringList{"b"});
    EXPECT_EQ(ids(first), (QStringList{"e", "a"}));
    EXPECT_EQ(ids(last), QStringList{"d"});
    EXPECT_EQ(places, (QList<qsizetype>{4, 0, 2, 1, 3}));

    // The renamed a and the removed e are exactly the two worktrees that first reads, so it must
    // still give both old ids.
    source[0].id = QStringLiteral("changed");
    source.removeLast();
    EXPECT_EQ(ids(first), (QStringList{"e", "a"}));
    first.removeIf([](const VelmoraWorktree& w) { return w.id == u"e"; });
    EXPECT_EQ(ids(first), QStringList{"a"});
    EXPECT_EQ(ids(last), QStringList{"d"});
    first.removeIf([](const VelmoraWorktree&) { return true; });
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(first.begin(), first.end());
}

// Equal worktrees in the same order are equal wherever they are held, and only they.
TEST(VelmoraWorktreePlacesTest, EqualWorktreesInTheSameOrderAreEqualWhereverHeld)
{
    const QList<VelmoraWorktree> source = listOf({"a", "b", "c"});
    const QList<qsizetype> places{2, 0, 1, 2};
    const VelmoraWorktreePlaces ca(source, places, 0, 2);
    struct Row {
        const char* name;
        VelmoraWorktreePlaces other;
        bool equal;
    };
    // The list passed here is a temporary, so the view has to stay readable after that list is
    // gone.
    const VelmoraWorktreePlaces copies(listOf({"c", "a"}));
    QList<VelmoraWorktree> renamed = listOf({"c", "a"});
    // The ids still match those of ca, so the row built from this list is unequal only if equality
    // looks beyond the id.
    renamed[1].name = QStringLiteral("renamed");
    const Row rows[] = {
        {"the same places", VelmoraWorktreePlaces(source, places, 0, 2), true},
        {"the same worktrees through other places", VelmoraWorktreePlaces(source, {2, 0}), true},
        {"copies of them", copies, true},
        {"a copy with a changed field", VelmoraWorktreePlaces(renamed), false},
        {"the other order", VelmoraWorktreePlaces(source, {0, 2}), false},
        {"a longer stretch", VelmoraWorktreePlaces(source, places, 0, 3), false},
        {"another stretch of the places", VelmoraWorktreePlaces(source, places, 1, 2), false},
        {"none", VelmoraWorktreePlaces(), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ca == row.other, row.equal) << row.name;
        EXPECT_EQ(row.other == ca, row.equal) << row.name;
    }
    EXPECT_EQ(VelmoraWorktreePlaces(), VelmoraWorktreePlaces(source, places, 4, 0));
}
