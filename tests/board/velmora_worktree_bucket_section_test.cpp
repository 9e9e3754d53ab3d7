/*
 * Checks how an inventory's worktrees are split into five bucket sections, how those sections
 * order, compare and describe their members, and what texts a single worktree yields for its
 * folder, badges, task titles and review stage. The larger section tests generate worktrees, call
 * bucketSections() and compare the result with a plain reference: filter by bucket, then sort
 * stably with precedesInBucket. The reference shares that comparison with the class being tested,
 * so literal id lists pin the order itself separately. The text tests run tables of inputs against
 * literal strings, some of them under an English language scope.
 */
#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include "board/board_fixtures.h"
#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace velmora;
using test_support::worktree;

namespace {

// Reduces worktrees to their ids in list order, so that an expected order can be written as a
// short literal list.
QStringList ids(const QList<VelmoraWorktree>& worktrees)
{
    QStringList out;
    for (const auto& w : worktrees)
        out << w.id;
    return out;
}

// Builds on the shared fixture and then sets the two fields that the section order reads besides
// the id. The folder name is derived from the location, so tests steer it through paths such as
// "p/x", which gives "x".
VelmoraWorktree in(const char* id, const char* repository, const char* location, VelmoraBoardBucket bucket)
{
    VelmoraWorktree w = worktree(id, bucket);
    // The literals hold accents, CJK text and characters beyond the BMP as UTF-8 bytes, so they
    // must be decoded as UTF-8 for the comparisons to see the intended characters.
    w.repository = QString::fromUtf8(repository);
    w.location = QString::fromUtf8(location);
    return w;
}

} // namespace

// Pins the fixed section order, the members of each section, and that five sections come back even
// when there is nothing to put in them.
TEST(VelmoraWorktreeBucketSectionTest, FiveSectionsInBucketOrder)
{
    // The buckets are given out of order and "b1" comes before "b0", so neither the section order
    // nor the member order can pass by merely echoing the input. "none" gets no bucket and must
    // turn up in no section.
    const auto inv = VelmoraWorktreeInventory::make({.worktrees = {
        worktree("r1", VelmoraBoardBucket::review), worktree("none"), worktree("b1", VelmoraBoardBucket::blocked),
        worktree("u1", VelmoraBoardBucket::readyIfUnused), worktree("p1", VelmoraBoardBucket::pushFirst),
        worktree("c1", VelmoraBoardBucket::checkFirst), worktree("b0", VelmoraBoardBucket::blocked)}});
    const auto sections = inv.bucketSections();
    // Stops the test here on a wrong count, because the loop below indexes sections 0 to 4.
    ASSERT_EQ(sections.size(), 5);
    const VelmoraBoardBucket order[] = {VelmoraBoardBucket::blocked, VelmoraBoardBucket::pushFirst,
                                        VelmoraBoardBucket::checkFirst, VelmoraBoardBucket::review,
                                        VelmoraBoardBucket::readyIfUnused};
    const QStringList members[] = {{"b0", "b1"}, {"p1"}, {"c1"}, {"r1"}, {"u1"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sections[i].bucket, order[i]);
        EXPECT_EQ(ids(sections[i].worktrees()), members[i]) << i;
    }

    // Without evidence nothing is sectioned; a primary checkout put in by hand is not either.
    VelmoraWorktreeInventory bare = VelmoraWorktreeInventory::make({.worktrees = {worktree("x"), worktree("y")}});
    // Appended to the list after make() has run, so bucketSections() itself has to leave this
    // bucket out.
    bare.worktrees << worktree("P", VelmoraBoardBucket::primaryCheckout);
    for (const auto& section : bare.bucketSections())
        EXPECT_TRUE(section.isEmpty());
    // Empty sections are kept rather than dropped, which is what lets other tests address a bucket
    // by position, such as 3 for review.
    EXPECT_EQ(bare.bucketSections().size(), 5);
}

// Pins the three sort keys in turn: repository, then folder name, then id. For "Alpha", "w" and
// "x" share the folder name "one" although their paths differ, so their ids decide, and "y"
// follows with "two". "Beta" and "Café" come next, and lower-case "alpha" is last.
TEST(VelmoraWorktreeBucketSectionTest, OrderByRepositoryFolderNameAndID)
{
    const auto b = VelmoraBoardBucket::review;
    const auto inv = VelmoraWorktreeInventory::make({.worktrees = {
        in("z", "alpha", "projects/one", b),
        in("y", "Alpha", "projects/two", b),
        in("x", "Alpha", "projects/one", b),
        in("w", "Alpha", "other/one", b),
        in("v", "Beta", "projects/zzz", b),
        // Canonically equal folder names (composed and decomposed é) fall back to the id.
        in("u2", "Café", "p/caf\u00e9", b),
        in("u1", "Café", "p/cafe\u0301", b),
    }});
    // Upper case first; a shared folder name "one" falls back to the id.
    EXPECT_EQ(ids(inv.bucketSections()[3].worktrees()), (QStringList{"w", "x", "y", "v", "u1", "u2", "z"}));
    // The repository outranks the folder name: "Alpha" precedes "alpha" although folder "x" would
    // sort after "a".
    EXPECT_TRUE(VelmoraWorktree::precedesInBucket(in("a", "Alpha", "p/x", b), in("b", "alpha", "p/a", b)));
    // With all three keys equal neither worktree precedes the other. std::stable_sort needs this
    // strict ordering, and it is also what leaves ties in inventory order. The differing first
    // path part, "p" against "q", plays no role.
    EXPECT_FALSE(VelmoraWorktree::precedesInBucket(in("a", "r", "p/x", b), in("a", "r", "q/x", b)));
}

// Mixed buckets, repositories and folder names (composed and decomposed accents, a CJK name, texts
// beyond the BMP, equal keys whose order only the inventory gives) come out as each bucket's members
// sorted stably.
TEST(VelmoraWorktreeBucketSectionTest, SectionsAreEachBucketsMembersSortedStably)
{
    const auto& buckets = velmora_board_bucket::allCases();
    // Beyond the BMP a text's scalar order differs from its code-unit order.
    const char* repositories[] = {"relay", "Relay", "caf\u00e9", "cafe\u0301", "\u4e2d\u6587", "\U0001F600relay",
                                  "\uFF21relay"};
    // The last three fall back to the worktree's name.
    const char* folders[] = {"projects/one", "projects/caf\u00e9", "other/cafe\u0301", "x/\u4e2d", "projects/one",
                             "projects/.", "projects", "projects/"};
    QList<VelmoraWorktree> worktrees;
    // The index drives each field with a different period: seven repositories, a new folder every
    // five steps and the buckets in rotation, so the combinations are mixed yet the same on every
    // run.
    for (int i = 0; i < 120; ++i) {
        // Multiples of 7 get the id "same" and, as there are seven repositories, always "relay"
        // too. Steps 21 and 63 for instance also share the folder name "one", so their sort keys
        // match completely. The temporary byte array behind constData() lives until the end of
        // this full expression, long enough for in() to read it.
        VelmoraWorktree w = in(i % 7 == 0 ? "same" : QByteArray::number(i * 37 % 101).constData(),
                               repositories[i % std::size(repositories)], folders[(i / 5) % std::size(folders)],
                               buckets[i % buckets.size()]);
        w.name = QStringLiteral("w%1").arg(i); // tells equal keys apart
        // Takes the evidence from 11 of the 120 worktrees (0, 11, up to 110), so worktrees without
        // a bucket lie scattered among the others and must be skipped.
        if (i % 11 == 0)
            w.evidence.reset();
        worktrees << w;
    }
    // The list is assigned directly instead of going through make(), so the order that ties fall
    // back to is exactly the order generated above.
    VelmoraWorktreeInventory inv;
    inv.worktrees = worktrees;
    const QList<VelmoraWorktreeBucketSection> sections = inv.bucketSections();
    const VelmoraBoardBucket order[] = {VelmoraBoardBucket::blocked, VelmoraBoardBucket::pushFirst,
                                        VelmoraBoardBucket::checkFirst, VelmoraBoardBucket::review,
                                        VelmoraBoardBucket::readyIfUnused};
    ASSERT_EQ(sections.size(), 5);
    qsizetype sectioned = 0;
    for (int s = 0; s < 5; ++s) {
        // Collects the bucket's members in inventory order first. The stable sort then changes
        // only what the keys decide, which makes the result the reference for ties as well.
        QList<VelmoraWorktree> members;
        for (const VelmoraWorktree& w : worktrees)
            if (w.evidence && w.evidence->bucket == order[s])
                members << w;
        std::stable_sort(members.begin(), members.end(), &VelmoraWorktree::precedesInBucket);
        EXPECT_EQ(sections[s].bucket, order[s]);
        EXPECT_EQ(sections[s].worktrees(), members) << s;
        sectioned += members.size();
    }
    // Guards against a hollow pass: if hardly any worktree landed in a section, the comparisons
    // above would be matching near-empty lists.
    EXPECT_GT(sectioned, 60);
}

// Sections of every length around the copy's look-ahead, of worktrees with every optional field
// present, hold each worktree whole, in order, whatever the length.
TEST(VelmoraWorktreeBucketSectionTest, LongAndShortSectionsCopyWholeWorktrees)
{
    // The lengths cover an empty section, a single member, the values just below, at and just
    // above 16, one past 32, and a long run.
    for (const int length : {0, 1, 8, 15, 16, 17, 33, 250}) {
        QList<VelmoraWorktree> worktrees;
        for (int i = 0; i < length; ++i) {
            // Ids repeat every 23 steps, folder names every 17 and repositories every 2. A full
            // repeat of all three would take 782 steps, so even at 250 the order is decided by the
            // keys alone, while the sort still has to move members about.
            VelmoraWorktree w = in(QByteArray::number(i * 7 % 23).constData(), i % 2 ? "relay" : "Relay",
                                   QByteArray("projects/f").append(QByteArray::number(i * 13 % 17)).constData(),
                                   VelmoraBoardBucket::checkFirst);
            w.name = QStringLiteral("w%1").arg(i);
            w.repositoryID = QStringLiteral("repo-id-%1").arg(i % 2);
            w.branch = QStringLiteral("feature/%1").arg(i);
            // The numeric and text fields carry the index, so a member whose fields were mixed
            // with a neighbour's would differ from the expected one.
            w.unmergedCommits = i;
            w.sizeBytes = 1000 + i;
            w.sizeAncestorIDs = QStringList{QStringLiteral("a%1").arg(i)};
            VelmoraWorktreeDetails details;
            details.head = QStringLiteral("h%1").arg(i);
            details.taskTitles = QStringList{QStringLiteral("task %1").arg(i)};
            w.details = details;
            w.inspectionIssue = QStringLiteral("issue %1").arg(i);
            worktrees << w;
            // Every other worktree in another section, so that the section's members lie apart.
            worktrees << in("other", "relay", "projects/other", VelmoraBoardBucket::review);
        }
        VelmoraWorktreeInventory inv;
        inv.worktrees = worktrees;
        QList<VelmoraWorktree> members;
        // std::as_const keeps the range loop from detaching the list, which shares its storage
        // with the inventory after the assignment above.
        for (const VelmoraWorktree& w : std::as_const(worktrees))
            if (w.evidence->bucket == VelmoraBoardBucket::checkFirst)
                members << w;
        std::stable_sort(members.begin(), members.end(), &VelmoraWorktree::precedesInBucket);
        // Positions 2 and 3 below are check-first and review. The interleaved "other" worktrees
        // have identical keys and only their number is checked, which shows that none leaked into
        // the other section or got lost. At length 0 both are empty.
        const QList<VelmoraWorktreeBucketSection> sections = inv.bucketSections();
        ASSERT_EQ(sections.size(), 5);
        EXPECT_EQ(sections[2].worktrees(), members) << length;
        EXPECT_EQ(sections[3].size(), length) << length;
    }
}

namespace {

// The sections as they were built when each one held its own copies: every bucket's members in
// inventory order, sorted stably.
QList<VelmoraWorktreeBucketSection> copiedSections(const QList<VelmoraWorktree>& worktrees)
{
    // The explicit bucket list fixes the section order, and a bucket without members still adds an
    // empty section, matching what bucketSections() returns. Each section is built with the
    // two-argument constructor, so its members are read in the order of the given list.
    QList<VelmoraWorktreeBucketSection> sections;
    for (const VelmoraBoardBucket bucket :
         {VelmoraBoardBucket::blocked, VelmoraBoardBucket::pushFirst, VelmoraBoardBucket::checkFirst,
          VelmoraBoardBucket::review, VelmoraBoardBucket::readyIfUnused}) {
        QList<VelmoraWorktree> members;
        for (const VelmoraWorktree& w : worktrees)
            if (w.evidence && w.evidence->bucket == bucket)
                members << w;
        std::stable_sort(members.begin(), members.end(), &VelmoraWorktree::precedesInBucket);
        sections.push_back({bucket, members});
    }
    return sections;
}

// A worktree whose folder name is `location`'s with a NUL after it.
VelmoraWorktree endingInNul(const char* id, const char* location, VelmoraBoardBucket bucket)
{
    // The NUL has to be appended afterwards: a const char* is read up to its terminating NUL, so
    // one placed inside the literal would cut the location short instead of becoming part of it.
    VelmoraWorktree w = in(id, "relay", location, bucket);
    w.location += QChar(u'\0');
    return w;
}

// Takes the list by value, so the caller's table entry keeps its names while the returned copy
// gets names from its positions. The names also matter for sorting where a location yields no
// folder name, because the worktree's name then stands in for it.
QList<VelmoraWorktree> named(QList<VelmoraWorktree> worktrees)
{
    for (qsizetype i = 0; i < worktrees.size(); ++i)
        worktrees[i].name = QStringLiteral("n%1").arg(i); // tells equal keys apart
    return worktrees;
}

} // namespace

// Over a table of inventories the sections hand out the worktrees the copying sections held, in
// the same order, read through every way a section offers.
TEST(VelmoraWorktreeBucketSectionTest, SectionsReadTheWorktreesTheCopiesHeld)
{
    const auto r = VelmoraBoardBucket::review;
    const auto b = VelmoraBoardBucket::blocked;
    const auto u = VelmoraBoardBucket::readyIfUnused;
    QList<VelmoraWorktree> many;
    for (int i = 0; i < 60; ++i)
        many << in(QByteArray::number(i * 17 % 29).constData(), i % 3 ? "relay" : "Relay",
                   QByteArray("p/f").append(QByteArray::number(i * 7 % 11)).constData(),
                   velmora_board_bucket::allCases()[i % velmora_board_bucket::allCases().size()]);
    // A long section of every kind of text above, in many repositories, repeated: equal keys too.
    QList<VelmoraWorktree> longSection;
    // The folder names share beginnings of differing length, and some are a complete prefix of
    // others. U+D7FF lies just below the surrogate range and U+FF21 above it, so together with the
    // surrogate pair they exercise both sides of that range. The last two are composed and
    // decomposed forms of the same word.
    const char* longFolders[] = {"p/feature-branch-one", "p/feature-b", "p/feature-", "p/feature", "p/fea",
                                 "p/feature-branch-one\x01", "p/feature-\U0001F600", "p/feature-\uFF21",
                                 "p/feature-\uD7FF", "p/abc", "p/abcd", "p/\u00e9t\u00e9", "p/e\u0301te\u0301"};
    const char* longRepositories[] = {"relay", "Relay", "\U0001F600relay", "\uFF21relay", "caf\u00e9", "cafe\u0301"};
    for (int i = 0; i < 300; ++i) {
        const QByteArray id = QByteArray("id-").append(QByteArray::number(i * 7 % 40));
        // The factors 7 and 5 make ids and folders jump from step to step, so the input is far
        // from sorted.
        longSection << in(id.constData(), longRepositories[i % std::size(longRepositories)],
                          longFolders[i * 5 % std::size(longFolders)], r);
        // Reuses the id just added with a NUL-ended folder name, which puts near-identical names
        // into the same section.
        if (i % 9 == 0)
            longSection << endingInNul(id.constData(), longFolders[i % std::size(longFolders)], r);
    }
    // The name of each case labels failures through the trace below. The expected sections are
    // computed by copiedSections(), so adding a case needs only worktrees. In "no shared
    // beginning", "p/" leaves no folder name, so "f" sorts under its assigned name "n5", between
    // "alpha" and "zeta". In "ties", ready-if-unused must come out as n0, n1, n3 and blocked as
    // n2, n4, since "other" sorts before "same".
    const struct {
        const char* name;
        QList<VelmoraWorktree> worktrees;
    } cases[] = {
        {"a long section", longSection},
        {"empty", {}},
        {"no evidence", {worktree("x"), worktree("y")}},
        {"one section", {in("c", "relay", "p/c", r), in("a", "relay", "p/a", r), in("b", "relay", "p/b", r)}},
        {"many sections", many},
        // Folder names and ids that begin alike for a long way, end at and around every place of
        // three characters, hold a NUL, a surrogate pair or a character after the surrogates; the
        // first two worktrees share more than the section does.
        {"long shared beginnings", {in("id-1", "relay", "p/feature-branch-one", r), in("id-2", "relay", "p/feature-branch-two", r),
                                    in("id-3", "relay", "p/feature-b", r), in("id-4", "relay", "p/feature-", r),
                                    in("id-5", "relay", "p/feature", r), in("id-6", "relay", "p/feat", r),
                                    in("id-7", "relay", "p/fea", r), in("id-8", "relay", "p/fe", r),
                                    in("id-9", "relay", "p/feature-branch-one", r), in("id-10", "relay", "p/feature-branch-on", r),
                                    in("id-11", "relay", "p/feature-branch-one\x01", r), endingInNul("id-16", "p/feature-", r),
                                    endingInNul("id-17", "p/feature-branch-one", r),
                                    in("id-12", "relay", "p/feature-\U0001F600", r), in("id-13", "relay", "p/feature-\uFF21", r),
                                    in("id-14", "relay", "p/feature-\uD7FF", r), in("id-15", "Relay", "p/feature-branch-one", r),
                                    in("i", "relay", "p/feature-branch-one", r), in("id-1", "relay", "p/feature-branch-one", r),
                                    in("id-100", "relay", "p/feature-branch-one", r), in("id", "relay", "p/feature-branch-one", r)}},
        {"no shared beginning", {in("b", "relay", "p/zeta", b), in("a", "relay", "p/zeta", b), in("c", "relay", "p/alpha", b),
                                 in("d", "relay", "p/\U0001F600", b), in("e", "relay", "p/\uFFFF", b), in("f", "relay", "p/", b)}},
        // A NUL right after a run of three shared characters orders after the end of the name.
        {"a NUL after the shared beginning", {endingInNul("a", "p/abc", u), in("b", "relay", "p/abc", u),
                                             in("c", "relay", "p/abcd", u), endingInNul("d", "p/abcdef", u),
                                             in("e", "relay", "p/abcdef", u)}},
        // Equal repository, folder name and id: the inventory's order stands.
        {"ties", {in("same", "relay", "p/one", u), in("same", "relay", "q/one", u), in("other", "relay", "p/one", b),
                  in("same", "relay", "p/one", u), in("same", "relay", "p/one", b)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraWorktreeInventory inv;
        // Names are assigned before either side is built, so both sort the same worktrees and a
        // swapped pair of equal keys shows up as differing names.
        inv.worktrees = named(c.worktrees);
        const QList<VelmoraWorktreeBucketSection> sections = inv.bucketSections();
        const QList<VelmoraWorktreeBucketSection> expected = copiedSections(inv.worktrees);
        // Must stop the case on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(sections.size(), expected.size());
        for (qsizetype s = 0; s < sections.size(); ++s) {
            const QList<VelmoraWorktree> members = expected[s].worktrees();
            EXPECT_EQ(sections[s].bucket, expected[s].bucket);
            EXPECT_EQ(sections[s].worktrees(), members) << s;
            // Asserted rather than expected, since the iteration below indexes members by position
            // and would run past its end if the section were longer.
            ASSERT_EQ(sections[s].size(), members.size());
            EXPECT_EQ(sections[s].isEmpty(), members.isEmpty());
            qsizetype i = 0;
            for (const VelmoraWorktree& w : sections[s]) {
                EXPECT_EQ(w, members[i]) << s << " " << i;
                // Compares addresses, not values: at() and the iterator have to refer to the same
                // stored worktree instead of handing out separate copies.
                EXPECT_EQ(&sections[s].at(i), &w);
                ++i;
            }
            EXPECT_EQ(sections[s].end() - sections[s].begin(), members.size());
            // Compares sections built in two different ways, from the inventory and from a sorted
            // copy. Equality, like the texts and totals checked next, must depend on the bucket
            // and the worktrees as read and not on how they are stored.
            EXPECT_EQ(sections[s], expected[s]) << s;
            EXPECT_EQ(sections[s].sizeTotal(), VelmoraWorktree::sizeTotal(members)) << s;
            EXPECT_EQ(sections[s].helpText(), expected[s].helpText()) << s;
            EXPECT_EQ(sections[s].sharedFacts(), expected[s].sharedFacts()) << s;
        }
    }
    // Sections of the same worktrees are equal however they hold them; another order or bucket is not.
    const QList<VelmoraWorktree> two{in("a", "relay", "p/a", r), in("b", "relay", "p/b", r)};
    // The third argument lists positions in the order they are to be read. Here the list holds b,
    // a and the positions {1, 0} read it as a, b, the same as the plain section.
    EXPECT_EQ(VelmoraWorktreeBucketSection(r, two), VelmoraWorktreeBucketSection(r, {two[1], two[0]}, {1, 0}));
    // The same list read through {1, 0} gives b, a, so the sections differ although they hold the
    // same worktrees.
    EXPECT_NE(VelmoraWorktreeBucketSection(r, two), VelmoraWorktreeBucketSection(r, two, {1, 0}));
    EXPECT_NE(VelmoraWorktreeBucketSection(r, two), VelmoraWorktreeBucketSection(b, two));
    // A position list may leave worktrees out: {0} reads just "a", and a section of one is not
    // equal to a section of two.
    EXPECT_NE(VelmoraWorktreeBucketSection(r, two), VelmoraWorktreeBucketSection(r, two, {0}));
}

// Sections are values: changing the inventory afterwards, or filtering one copy of a section,
// leaves every other section as it was.
TEST(VelmoraWorktreeBucketSectionTest, SectionsStayAsTakenWhenTheInventoryChanges)
{
    const auto r = VelmoraBoardBucket::review;
    VelmoraWorktreeInventory inv;
    inv.worktrees = {in("b", "relay", "p/b", r), in("a", "relay", "p/a", r),
                     in("c", "relay", "p/c", VelmoraBoardBucket::blocked)};
    // Keeps the state from before the edits, from which the expected sections are built
    // independently of the inventory.
    const QList<VelmoraWorktree> before = inv.worktrees;
    const QList<VelmoraWorktreeBucketSection> sections = inv.bucketSections();
    const QList<VelmoraWorktreeBucketSection> expected = copiedSections(before);

    // Index 1 is "a", a member of the review section. Changing a sort key, then its evidence, then
    // removing "b" would alter the order or the membership if sections still read from the
    // inventory.
    inv.worktrees[1].repository = QStringLiteral("changed");
    inv.worktrees[1].evidence.reset();
    inv.worktrees.removeFirst();
    EXPECT_EQ(sections, expected);
    // Clearing and then squeezing gives up the inventory's own list, so a section that merely
    // pointed into it could not pass the next comparison.
    inv.worktrees.clear();
    inv.worktrees.squeeze();
    EXPECT_EQ(sections, expected);
    EXPECT_EQ(ids(sections[3].worktrees()), (QStringList{"a", "b"}));

    // The copy is filtered twice, first to one member and then to none. After the first pass the
    // original must still read a, b, so removal on one copy may not reach what another copy reads.
    VelmoraWorktreeBucketSection filtered = sections[3];
    filtered.removeIf([](const VelmoraWorktree& w) { return w.id == u"a"; });
    EXPECT_EQ(ids(filtered.worktrees()), QStringList{"b"});
    EXPECT_EQ(ids(sections[3].worktrees()), (QStringList{"a", "b"}));
    filtered.removeIf([](const VelmoraWorktree&) { return true; });
    EXPECT_TRUE(filtered.isEmpty());
    EXPECT_EQ(filtered.begin(), filtered.end());
}

// The folder name is what follows the first slash, and the worktree's name stands in when that
// rest is missing, empty or exactly ".". The rest is taken literally, without tidying the path:
// "projects/./x" keeps "./x" and "projects//x" keeps "/x". In "/abs" the first slash is at the
// start, which leaves "abs".
TEST(VelmoraWorktreeBucketSectionTest, FolderNames)
{
    struct Row {
        const char* location;
        const char* expected;
    };
    const Row rows[] = {
        {"projects/app/feature", "app/feature"},
        {"projects/", "fallback"},
        {"projects/.", "fallback"},
        {"projects", "fallback"},
        {"", "fallback"},
        {"/abs", "abs"},
        {"projects/./x", "./x"},
        {"projects//x", "/x"},
    };
    for (const Row& r : rows) {
        VelmoraWorktree w = worktree("w");
        w.name = QStringLiteral("fallback");
        w.location = QString::fromUtf8(r.location);
        EXPECT_EQ(w.folderName(), QString::fromUtf8(r.expected)) << r.location;
    }
}

// Badges come in a fixed order: dirty, locked, then the unmerged count. A known count of 0 is
// shown as "0 unmerged", while an absent count adds no badge, so unknown and zero stay
// distinguishable.
TEST(VelmoraWorktreeBucketSectionTest, StatusBadgesAndFacts)
{
    struct Row {
        bool dirty, locked;
        std::optional<std::int64_t> unmerged;
        QStringList badges;
    };
    const Row rows[] = {
        {false, false, std::nullopt, {}},
        {false, false, 0, {"0 unmerged"}},
        {true, true, 12, {"Dirty", "Locked", "12 unmerged"}},
        {false, true, std::nullopt, {"Locked"}},
    };
    for (const Row& r : rows) {
        VelmoraWorktree w = worktree("w");
        w.isDirty = r.dirty;
        w.isLocked = r.locked;
        w.unmergedCommits = r.unmerged;
        EXPECT_EQ(w.statusBadges(), r.badges);
    }

    VelmoraWorktree dirty = worktree("d", VelmoraBoardBucket::blocked);
    dirty.isDirty = true;
    dirty.unmergedCommits = 2;
    VelmoraWorktree dirtyLocked = dirty;
    dirtyLocked.id = QStringLiteral("dl");
    dirtyLocked.isLocked = true;
    dirtyLocked.unmergedCommits = 3;
    // Facts are compared as finished texts. Both worktrees have an unmerged count, but "2
    // unmerged" and "3 unmerged" differ, so just "Dirty" is shared. Each worktree's distinct facts
    // are its badges without the shared ones.
    const VelmoraWorktreeBucketSection section{VelmoraBoardBucket::blocked, {dirty, dirtyLocked}};
    EXPECT_EQ(section.sharedFacts(), (QStringList{"Dirty"}));
    EXPECT_EQ(section.distinctFacts(dirtyLocked), (QStringList{"Locked", "3 unmerged"}));
    EXPECT_EQ(section.distinctFacts(dirty), (QStringList{"2 unmerged"}));
    // Shared facts follow the first worktree's order.
    VelmoraWorktree lockedDirty = dirtyLocked;
    const VelmoraWorktreeBucketSection both{VelmoraBoardBucket::blocked, {dirtyLocked, lockedDirty}};
    EXPECT_EQ(both.sharedFacts(), (QStringList{"Dirty", "Locked", "3 unmerged"}));
    EXPECT_TRUE(both.distinctFacts(lockedDirty).isEmpty());
    // With no members there is no first worktree to take facts from, and the result must be an
    // empty list.
    EXPECT_TRUE((VelmoraWorktreeBucketSection{VelmoraBoardBucket::review, {}}).sharedFacts().isEmpty());
}

// Evidence is collected without duplicates in order of first appearance, so the members a, a, b
// give two entries. Numbers appear just when there is more than one: the first section gets "1."
// and "2.", the second shows its single entry unnumbered, and the last, without evidence, is the
// bucket's explanation with no trailing blank lines.
TEST(VelmoraWorktreeBucketSectionTest, HelpTextNumbersDistinctEvidence)
{
    // Held for the whole test, because the expected texts below are literal English.
    test_support::EnglishLanguageScope english;
    const VelmoraTidewardenEvidence a{VelmoraBoardBucket::review, QStringLiteral("Merged"), QStringLiteral("Tip is on main.")};
    const VelmoraTidewardenEvidence b{VelmoraBoardBucket::review, QStringLiteral("Squashed"), QStringLiteral("Same tree.")};
    const auto with = [](const char* id, std::optional<VelmoraTidewardenEvidence> e) {
        VelmoraWorktree w = worktree(id);
        w.evidence = e;
        return w;
    };
    const QString explanation = QStringLiteral("Removal may be supported, but the retained work or result needs review");

    const VelmoraWorktreeBucketSection three{VelmoraBoardBucket::review, {with("1", a), with("2", a), with("3", b)}};
    EXPECT_EQ(three.distinctEvidence(), (QList<VelmoraTidewardenEvidence>{a, b}));
    EXPECT_EQ(three.helpText(),
              explanation + "\n\n1. Merged\nTip is on main.\n\n2. Squashed\nSame tree.");
    const VelmoraWorktreeBucketSection one{VelmoraBoardBucket::review, {with("1", a), with("2", a)}};
    EXPECT_EQ(one.helpText(), explanation + "\n\nMerged\nTip is on main.");
    const VelmoraWorktreeBucketSection none{VelmoraBoardBucket::review, {with("1", std::nullopt)}};
    EXPECT_EQ(none.helpText(), explanation);
}

// The count decides first. If it is absent, the titles are reported as unavailable even when some
// are present, and at zero or below the text says nothing matches, again ignoring the titles.
// Otherwise the known titles are listed, followed by a line for the remainder when that is
// positive: a count of 3 with one title leaves 2 more, while a count of 1 with two titles adds no
// such line. Absent and empty title lists read alike.
TEST(VelmoraWorktreeBucketSectionTest, MatchingTaskTitles)
{
    test_support::EnglishLanguageScope english;
    struct Row {
        bool hasDetails;
        std::optional<std::int64_t> count;
        std::optional<QStringList> titles;
        const char* expected;
    };
    const Row rows[] = {
        {false, std::nullopt, std::nullopt, "Codex titles unavailable"},
        {true, std::nullopt, QStringList{"A"}, "Codex titles unavailable"},
        {true, 0, QStringList{"A"}, "No matching Codex tasks"},
        {true, -2, std::nullopt, "No matching Codex tasks"},
        {true, 3, QStringList{"Fix login"}, "Fix login\n2 more matching task(s)"},
        {true, 2, std::nullopt, "2 more matching task(s)"},
        {true, 2, QStringList{}, "2 more matching task(s)"},
        {true, 1, QStringList{"A", "B"}, "A\nB"},
        {true, 2, QStringList{"A", "B"}, "A\nB"},
    };
    for (const Row& r : rows) {
        VelmoraWorktree w = worktree("w");
        if (r.hasDetails) {
            VelmoraWorktreeDetails d;
            d.taskCount = r.count;
            d.taskTitles = r.titles;
            w.details = d;
        }
        EXPECT_EQ(w.matchingTaskTitlesText(), QString::fromUtf8(r.expected)) << r.expected;
    }
}

TEST(VelmoraWorktreeBucketSectionTest, ReviewReasons)
{
    using Stage = VelmoraTidewardenStage;
    using Change = std::function<void(VelmoraWorktree&, VelmoraWorktreeDetails&)>;
    // Forty hex digits, the length of a full SHA-1 commit id, used for both the head and the
    // default branch head so that the two agree.
    const QString hex40 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    // A candidate that reaches the last rules: tier worktree-only, verified and contained.
    const auto candidate = [&] {
        // Returns a fresh object on each call, so a row's change cannot carry over into the next.
        // Unchanged, it ends in the retire stage, which means each row's differing outcome comes
        // from what that row sets.
        VelmoraWorktreeDetails d;
        d.scannerTier = QStringLiteral("worktree-only");
        d.head = hex40;
        d.defaultBranchHead = hex40;
        d.defaultBranchRef = QStringLiteral("origin/main");
        d.defaultBranchStatus = VelmoraDefaultBranchStatus::checked;
        d.defaultBranchContainment = VelmoraDefaultBranchContainment::contained;
        d.defaultBranchCheckedAt = QStringLiteral("2025-03-01T09:30:00Z");
        d.activityStatus = VelmoraWorktreeActivityStatus::inactive;
        return d;
    };
    const char* incomplete = "Inspection is incomplete. Resolve the missing evidence first.";
    const char* noCandidate = "The scanner has not established a reviewable cleanup candidate.";
    struct Row {
        const char* name;
        Change change;
        Stage stage;
        const char* sentence;
    };
    // Rows that set several conditions pin which rule wins: an inspection issue over a lock and
    // changes, a lock over an operation, a submodule over changes, and changes over push-first.
    // Keep such rows when reordering rules, since single-condition rows would not notice.
    const Row rows[] = {
        {"issue, locked and dirty",
         [](auto& w, auto&) {
             // An issue that is present but has no text still counts as an issue. The operation
             // field is treated differently: an empty operation further down counts as none, and
             // that row reaches retire.
             w.inspectionIssue = QString();
             w.isLocked = true;
             w.isDirty = true;
         },
         Stage::decide, incomplete},
        {"inspection-error tier", [](auto&, auto& d) { d.scannerTier = QStringLiteral("inspection-error"); }, Stage::decide,
         incomplete},
        {"aliased", [](auto&, auto& d) { d.scannerTier = QStringLiteral("aliased"); }, Stage::decide,
         "Shared worktree metadata needs an ownership decision."},
        {"locked with an operation",
         [](auto& w, auto& d) {
             w.isLocked = true;
             d.inProgress = QStringLiteral("rebase");
         },
         Stage::decide, "Git has locked this checkout. Confirm its owner and intent."},
        {"operation", [](auto&, auto& d) { d.inProgress = QStringLiteral("cherry-pick"); }, Stage::decide,
         "A Git cherry-pick operation is in progress."},
        {"empty operation", [](auto&, auto& d) { d.inProgress = QString(); }, Stage::retire,
         "The exact tip is in the verified default branch and no active local work is using this checkout."},
        {"dirty submodule",
         [](auto& w, auto& d) {
             w.isDirty = true;
             d.scannerTier = QStringLiteral("submodule");
         },
         Stage::decide, "Initialized submodules need their own review."},
        {"wip", [](auto&, auto& d) { d.scannerTier = QStringLiteral("wip"); }, Stage::preserve,
         "An open draft pull request records unfinished work."},
        {"dirty push-first",
         [](auto& w, auto& d) {
             w.isDirty = true;
             d.scannerTier = QStringLiteral("push-first");
         },
         Stage::preserve, "This worktree has uncommitted changes that need review before cleanup."},
        {"check-first", [](auto&, auto& d) { d.scannerTier = QStringLiteral("check-first"); }, Stage::preserve,
         "Ignored or unmatched content needs explicit classification."},
        {"detached unverified", [](auto& w, auto&) { w.isDetached = true; }, Stage::preserve,
         "Detached commits do not have a verified retaining reference."},
        {"detached verified",
         [](auto& w, auto& d) {
             // Verified retention lets a detached checkout pass on to the later rules, where it
             // ends in retire. Without it, the row above stops at preserve.
             w.isDetached = true;
             d.retentionVerified = true;
         },
         Stage::retire, "The exact tip is in the verified default branch and no active local work is using this checkout."},
        {"no tier", [](auto&, auto& d) { d.scannerTier.reset(); }, Stage::decide, noCandidate},
        {"push-first", [](auto&, auto& d) { d.scannerTier = QStringLiteral("push-first"); }, Stage::preserve,
         "Local-only history needs durable retention before cleanup."},
        {"unknown tier", [](auto&, auto& d) { d.scannerTier = QStringLiteral("Worktree-Only"); }, Stage::decide,
         noCandidate},
        {"worktree-and-branch", [](auto&, auto& d) { d.scannerTier = QStringLiteral("worktree-and-branch"); },
         Stage::retire, "The exact tip is in the verified default branch and no active local work is using this checkout."},
        {"one running task", [](auto&, auto& d) { d.activeTaskCount = 1; }, Stage::decide,
         "This checkout has 1 running Codex task. Keep it in place."},
        {"three running tasks", [](auto&, auto& d) { d.activeTaskCount = 3; }, Stage::decide,
         "This checkout has 3 running Codex tasks. Keep it in place."},
        {"no running tasks", [](auto&, auto& d) { d.activeTaskCount = 0; }, Stage::retire,
         "The exact tip is in the verified default branch and no active local work is using this checkout."},
        {"active, count absent", [](auto&, auto& d) { d.activityStatus = VelmoraWorktreeActivityStatus::active; },
         Stage::decide, "This checkout is currently used by 1 local process. Keep it in place."},
        {"active, count 0",
         [](auto&, auto& d) {
             // An active status outweighs a count of 0, which the sentence then gives as 1
             // process, just as it does for an absent count. A count of 3 is printed as it is, in
             // the plural.
             d.activityStatus = VelmoraWorktreeActivityStatus::active;
             d.activeProcessCount = 0;
         },
         Stage::decide, "This checkout is currently used by 1 local process. Keep it in place."},
        {"active, count 3",
         [](auto&, auto& d) {
             d.activityStatus = VelmoraWorktreeActivityStatus::active;
             d.activeProcessCount = 3;
         },
         Stage::decide, "This checkout is currently used by 3 local processes. Keep it in place."},
        {"quiet period", [](auto&, auto& d) { d.codexQuietPeriodPending = true; }, Stage::decide,
         "Codex activity ended recently. Keep this checkout in Inspect until it stays quiet."},
        {"unverified", [](auto&, auto& d) { d.defaultBranchStatus = VelmoraDefaultBranchStatus::skipped; },
         Stage::decide, "Current default-branch evidence is unavailable. Local refs are not production proof."},
        {"not contained",
         [](auto&, auto& d) { d.defaultBranchContainment = VelmoraDefaultBranchContainment::notContained; },
         Stage::integrate,
         "The exact tip is not in the verified default branch. Review landing, squash equivalence, or deliberate closure."},
        {"contained, activity unavailable",
         [](auto&, auto& d) { d.activityStatus = VelmoraWorktreeActivityStatus::unavailable; }, Stage::decide,
         "The exact tip is integrated, but local process activity could not be verified."},
        {"contained, activity absent", [](auto&, auto& d) { d.activityStatus.reset(); }, Stage::decide,
         "The exact tip is integrated, but local process activity could not be verified."},
        {"contained, inactive", [](auto&, auto&) {}, Stage::retire,
         "The exact tip is in the verified default branch and no active local work is using this checkout."},
    };
    for (const Row& r : rows) {
        // The worktree is put in the blocked bucket, yet rows reach retire and integrate, so the
        // bucket does not settle the review stage.
        VelmoraWorktree w = worktree("w", VelmoraBoardBucket::blocked);
        VelmoraWorktreeDetails d = candidate();
        // The change has to run before the details are stored, because the assignment copies them
        // and later edits to d would not reach the worktree.
        r.change(w, d);
        w.details = d;
        const auto reason = w.reviewReason();
        EXPECT_EQ(reason.stage, r.stage) << r.name;
        EXPECT_EQ(reason.sentence, QString::fromUtf8(r.sentence)) << r.name;
    }

    // Without details every details field counts as absent.
    VelmoraWorktree bare = worktree("bare");
    EXPECT_EQ(bare.reviewReason().sentence, QString::fromUtf8(noCandidate));
    // Still without details, so neither a tier nor verified retention is known. Getting preserve
    // instead of the missing-candidate result shows that the detached rule is applied before the
    // one for a missing tier.
    bare.isDetached = true;
    EXPECT_EQ(bare.reviewReason().stage, Stage::preserve);
}
