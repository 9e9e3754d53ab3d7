/*
 * Checks how a scan's worktrees are grouped into repositories, sorted, named and labelled, and how
 * their sizes become a stacked bar. Most tests build an inventory or repository list by hand, pass
 * it to the static functions of VelmoraTidewardenRepository and compare ids, names or labels with
 * written-out results. Labels for repositories of the same name are checked three ways: against a
 * table, through a class that answers for one place at a time, and on random paths against a plain
 * pairwise statement of the rule. The bar follows its data in stages: repository totals become
 * entries, entries become fractional segments, and a segment with a track width becomes a fill.
 * Tests share builders but no state.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"

#include "cleanup_views/cleanup_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace velmora;
using namespace velmora::cleanup_test;
namespace bar = velmora::velmora_tidewarden_repository_size_bar;

namespace {

// Keeps the order of the list, so one comparison of string lists checks both which repositories
// are present and how they are sorted.
QStringList ids(const QList<VelmoraTidewardenRepository>& repositories)
{
    QStringList list;
    for (const auto& repository : repositories)
        list << repository.id;
    return list;
}

// The id doubles as the folder name, so folder order inside a repository is also id order here. A
// size of nullopt means the size is unknown, which is not the same as 0.
VelmoraWorktree inRepository(const QString& id, const QString& repositoryID, std::optional<std::int64_t> size)
{
    VelmoraWorktree made = worktree(id, id, size);
    made.repositoryID = repositoryID;
    return made;
}

// The remote identity is built from the id, so a result that falls back to it shows which
// repository it came from.
VelmoraRepositorySummary summary(const QString& id, const QString& name, std::optional<QString> path = std::nullopt)
{
    return {id, name, QStringLiteral("remote:") + id, std::move(path)};
}

// Each worktree here ends up under the key "legacy:" plus its own id, and its name comes from its
// repository text. "github.com/acme/tool" gives "tool"; "Unknown repository" counts as no name and
// gives way to the folder name "two"; "///" has no piece between its slashes and is kept as it
// stands.
TEST(TidewardenRepository, UndescribedWorktreesFormRepositoriesOfTheirOwn)
{
    VelmoraWorktree a = worktree("a", "one");
    a.repository = QStringLiteral("github.com/acme/tool");
    VelmoraWorktree b = worktree("b", "two");
    b.repository = QStringLiteral("Unknown repository");
    VelmoraWorktree c = worktree("c", "three");
    c.repository = QStringLiteral("///");
    const auto list = VelmoraTidewardenRepository::repositories(readyInventory({a, b, c}));
    ASSERT_EQ(list.size(), 3);
    // Looking the results up by id keeps this test independent of the sort order, which has a test
    // of its own.
    QHash<QString, VelmoraTidewardenRepository> byID;
    for (const auto& repository : list)
        byID.insert(repository.id, repository);
    EXPECT_EQ(byID.value("legacy:a").displayName, QStringLiteral("tool"));
    EXPECT_EQ(byID.value("legacy:a").remoteIdentity, QStringLiteral("github.com/acme/tool"));
    EXPECT_EQ(byID.value("legacy:b").displayName, QStringLiteral("two"));
    EXPECT_EQ(byID.value("legacy:c").displayName, QStringLiteral("///"));
    EXPECT_EQ(byID.value("legacy:c").localPrimaryPath, std::nullopt);
}

// The text is trimmed as a whole and not piece by piece: " acme/ app " becomes "acme/ app", whose
// last piece is " app" with its inner space. Empty pieces are passed over, so "/acme//app//" gives
// "app". The placeholder counts as no name when it is the entire text, so "Unknown repository/x"
// still gives "x".
TEST(TidewardenRepository, DisplayNamesTakeTheLastPathPiece)
{
    struct Row {
        const char* text;
        // Used when the trimmed text is empty or is the placeholder; without it the result is
        // "Unknown repository".
        std::optional<QString> fallback;
        const char* expected;
    };
    const Row rows[] = {
        {"  acme/app \n", std::nullopt, "app"},   {"", QStringLiteral("wt"), "wt"},
        {"   ", std::nullopt, "Unknown repository"}, {"Unknown repository", QStringLiteral("wt"), "wt"},
        {"//", std::nullopt, "//"},                 {"app", std::nullopt, "app"},
        {"acme/app/", std::nullopt, "app"},         {"/acme//app//", std::nullopt, "app"},
        {"/app", std::nullopt, "app"},              {" acme/ app ", std::nullopt, " app"},
        {"a/b/c", std::nullopt, "c"},               {"Unknown repository/x", std::nullopt, "x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VelmoraTidewardenRepository::displayNameFor(QString::fromUtf8(row.text), row.fallback),
                  QString::fromUtf8(row.expected))
            << row.text;
}

TEST(TidewardenRepository, RepositoriesSortBySizeThenCountThenName)
{
    VelmoraWorktreeInventory inventory = readyInventory();
    // The summaries are listed in an order that differs from the expected one, so a result left
    // unsorted fails.
    inventory.repositories = {summary("small", "Small"), summary("big", "Big"), summary("unsized", "Unsized"),
                              summary("empty", "Empty"), summary("beta", "Beta"), summary("alpha", "alpha")};
    inventory.worktrees = {inRepository("b1", "big", 2 * kGB)};
    // Five worktrees add up to about 1 GB, against 2 GB in the single worktree of "big". Comparing
    // counts before sizes would put "small" first.
    for (int i = 0; i < 5; ++i)
        inventory.worktrees << inRepository(QStringLiteral("s%1").arg(i), "small", kGB / 5);
    // "alpha" and "beta" tie on 100 bytes and one worktree, which leaves the name to decide. A
    // comparison by character code would put "Beta" before "alpha", as capitals come first there.
    inventory.worktrees << inRepository("u1", "unsized", std::nullopt) << inRepository("a1", "alpha", 100)
                        << inRepository("z1", "beta", 100);
    const auto list = VelmoraTidewardenRepository::repositories(inventory);
    // 2 GB before 1 GB; equal totals and counts by name, case ignored; no worktrees is a known 0;
    // unknown totals last.
    EXPECT_EQ(ids(list), (QStringList{"big", "small", "alpha", "beta", "empty", "unsized"}));
    // The filter asks for at least one worktree, not for a known size: "empty" goes although its
    // total is known, and "unsized" stays.
    EXPECT_EQ(ids(VelmoraTidewardenRepository::repositoriesWithWorktrees(inventory)),
              (QStringList{"big", "small", "alpha", "beta", "unsized"}));
    // Worktrees of a repository by folder name.
    EXPECT_EQ(list[1].worktrees.first().id, QStringLiteral("s0"));
    // Having no inventory yet is an accepted input and gives an empty list.
    EXPECT_TRUE(VelmoraTidewardenRepository::repositories(std::nullopt).isEmpty());
}

TEST(TidewardenRepository, EachGroupHoldsItsOwnWorktreesInFolderOrder)
{
    // Worktrees of several repositories interleaved, out of folder order: two described ones (one
    // summary listed twice), one summary without worktrees, worktrees naming a repository no summary
    // describes, an empty repository id, undescribed worktrees (each a group of its own) and
    // namesake folders told apart by id.
    const auto at = [](const char* id, const char* folder, std::optional<QString> repositoryID) {
        VelmoraWorktree made = worktree(QString::fromUtf8(id), QString::fromUtf8(folder), 100);
        // An optional holding an empty string is still set, so QString() and std::nullopt are
        // different cases: the first puts a worktree in the repository with the empty id, the
        // second under a key made from the worktree's own id.
        made.repositoryID = std::move(repositoryID);
        return made;
    };
    VelmoraWorktreeInventory inventory = readyInventory();
    inventory.repositories = {summary("relay", "relay", QStringLiteral("/src/relay")), summary("tool", "tool"),
                              summary("idle", "idle"), summary("relay", "relay", QStringLiteral("/src/relay"))};
    inventory.worktrees = {at("r3", "zeta", QStringLiteral("relay")), at("t1", "beta", QStringLiteral("tool")),
                           at("o2", "m", QStringLiteral("orphan")), at("r1", "alpha", QStringLiteral("relay")),
                           at("u1", "solo", std::nullopt),          at("e1", "blank", QString()),
                           at("r2", "mid", QStringLiteral("relay")), at("o1", "m", QStringLiteral("orphan")),
                           at("t2", "Alpha", QStringLiteral("tool")), at("u2", "solo", std::nullopt),
                           at("r0", "alpha", QStringLiteral("relay"))};
    const auto list = VelmoraTidewardenRepository::repositories(inventory);
    // An id listed twice keeps the members of its later entry, as insert replaces the earlier
    // value. The counts in `listed` are what reveal the repetition.
    QHash<QString, QStringList> members;
    QHash<QString, int> listed;
    for (const auto& repository : list) {
        ++listed[repository.id];
        QStringList ids;
        for (const VelmoraWorktree& member : repository.worktrees)
            ids << member.id;
        members.insert(repository.id, ids);
    }
    // Four summaries, counting the repeated one, plus "orphan", the empty id and the two
    // undescribed worktrees: 4 + 1 + 1 + 2 = 8. A repeated summary is therefore not merged with
    // its first listing.
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(listed.value("relay"), 2);
    // r0 and r1 share the folder "alpha", so their ids decide between them, although r0 comes last
    // in the scan.
    EXPECT_EQ(members.value("relay"), (QStringList{"r0", "r1", "r2", "r3"}));
    EXPECT_EQ(members.value("tool"), (QStringList{"t2", "t1"}));
    EXPECT_EQ(members.value("orphan"), (QStringList{"o1", "o2"}));
    // A null QString equals an empty one and hashes alike, so the key "" finds the worktree given
    // QString().
    EXPECT_EQ(members.value(""), QStringList{"e1"});
    EXPECT_EQ(members.value("legacy:u1"), QStringList{"u1"});
    EXPECT_EQ(members.value("legacy:u2"), QStringList{"u2"});
    EXPECT_TRUE(members.contains("idle") && members.value("idle").isEmpty());
    // A described group keeps its summary's fields; an undescribed one takes them from its first
    // worktree in the scan.
    for (const auto& repository : list) {
        if (repository.id == QStringLiteral("relay"))
            EXPECT_EQ(repository.localPrimaryPath, QStringLiteral("/src/relay"));
        if (repository.id == QStringLiteral("orphan")) {
            // This test sets no repository text on the orphans, so the values come from what the
            // fixture's worktree builder gives them: the whole text as remote identity, its last
            // piece as the name.
            EXPECT_EQ(repository.displayName, QStringLiteral("app"));
            EXPECT_EQ(repository.remoteIdentity, QStringLiteral("acme/app"));
            EXPECT_EQ(repository.localPrimaryPath, std::nullopt);
        }
    }
    // Of the 8 entries just "idle" has no worktrees; both "relay" entries stay.
    EXPECT_EQ(ids(VelmoraTidewardenRepository::repositoriesWithWorktrees(inventory)).size(), 7);

    // The groups stay as taken when the inventory they were made from changes afterwards.
    const auto membersOf = [&](const char* id) {
        // Each member is written as id and name, so a changed name shows up as well as a lost or
        // swapped worktree. For "relay" the members of both entries follow one another.
        QStringList names;
        for (const auto& repository : list) {
            if (repository.id == QString::fromUtf8(id)) {
                for (const VelmoraWorktree& member : repository.worktrees)
                    names << member.id + u':' + member.name;
            }
        }
        return names;
    };
    // Taken before the inventory is edited, as the value the later call must still give.
    const QStringList relay = membersOf("relay");
    // Both edits touch "relay": index 3 is r1, and the first worktree, removed next, is r3. The
    // removal also shifts the position of every later worktree.
    inventory.worktrees[3].name = QStringLiteral("renamed");
    inventory.worktrees.removeFirst();
    // Giving up spare capacity can move the list's storage. Groups that merely pointed into the
    // inventory, or remembered positions in it, would by now read other worktrees or released
    // memory.
    inventory.worktrees.squeeze();
    EXPECT_EQ(membersOf("relay"), relay);
    EXPECT_EQ(membersOf("tool"), (QStringList{"t2:Alpha", "t1:beta"}));
}

TEST(TidewardenRepository, GroupKeysAreComparedAsTheirWholeTexts)
{
    // A worktree without a repository id is keyed "legacy:" and its own id: a repository id spelled
    // the same way joins it, and so does a summary of that id; worktrees sharing an id share a group.
    const auto at = [](const char* id, const char* folder, std::optional<QString> repositoryID) {
        VelmoraWorktree made = worktree(QString::fromUtf8(id), QString::fromUtf8(folder), 100);
        made.repositoryID = std::move(repositoryID);
        return made;
    };
    struct Row {
        const char* name;
        QList<VelmoraWorktree> worktrees;
        QList<VelmoraRepositorySummary> summaries;
        // Each repository's id and its worktrees' ids, by id.
        QMap<QString, QStringList> expected;
    };
    // Expected keys are complete strings. In the row on prefixes, the worktree with an empty id
    // gets the key "legacy:" and so joins y, whose repository id is exactly that, while "legacyx",
    // "legacy" and the empty id each keep a group apart. The worktree whose id is "legacy" is
    // keyed "legacy:legacy", not "legacy".
    const Row rows[] = {
        {"a repository id spelled as an undescribed worktree's key",
         {at("u1", "a", std::nullopt), at("w1", "b", QStringLiteral("legacy:u1"))},
         {},
         {{"legacy:u1", {"u1", "w1"}}}},
        {"a summary of an undescribed worktree's key",
         {at("u2", "a", std::nullopt), at("u3", "b", std::nullopt)},
         {summary("legacy:u2", "described")},
         {{"legacy:u2", {"u2"}}, {"legacy:u3", {"u3"}}}},
        {"undescribed worktrees sharing an id",
         {at("d", "b", std::nullopt), at("e", "c", std::nullopt), at("d", "a", std::nullopt)},
         {},
         {{"legacy:d", {"d", "d"}}, {"legacy:e", {"e"}}}},
        {"prefixes that are not the whole key",
         {at("x", "a", QStringLiteral("legacyx")), at("", "b", std::nullopt), at("y", "c", QStringLiteral("legacy:")),
          at("z", "d", QString()), at("q", "e", QStringLiteral("legacy")), at("legacy", "f", std::nullopt)},
         {},
         {{"legacyx", {"x"}}, {"legacy:", {"", "y"}}, {"", {"z"}}, {"legacy", {"q"}}, {"legacy:legacy", {"legacy"}}}},
        {"an id of the legacy form nested once more",
         {at("legacy:k", "a", std::nullopt), at("m", "b", QStringLiteral("legacy:legacy:k"))},
         {},
         {{"legacy:legacy:k", {"legacy:k", "m"}}}},
    };
    for (const Row& row : rows) {
        VelmoraWorktreeInventory inventory = readyInventory(row.worktrees);
        inventory.repositories = row.summaries;
        const auto list = VelmoraTidewardenRepository::repositories(inventory);
        QMap<QString, QStringList> grouped;
        for (const auto& repository : list) {
            // Checked before the insert, which would replace an earlier group of the same id and
            // could hide a key that was listed twice.
            EXPECT_FALSE(grouped.contains(repository.id)) << row.name << ": " << repository.id.toStdString();
            QStringList members;
            for (const VelmoraWorktree& member : repository.worktrees)
                members << member.id;
            grouped.insert(repository.id, members);
        }
        EXPECT_EQ(grouped, row.expected) << row.name;
        // groupKey has to agree with the grouping itself: looking up a worktree's key must lead to
        // a group that contains it.
        for (const VelmoraWorktree& member : row.worktrees)
            EXPECT_TRUE(grouped.value(VelmoraTidewardenRepository::groupKey(member)).contains(member.id)) << row.name;
    }
    // A described key keeps its summary's name.
    VelmoraWorktreeInventory described = readyInventory({at("u2", "a", std::nullopt)});
    described.repositories = {summary("legacy:u2", "described")};
    // value(0) gives a default object when the list is empty, so a missing group fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(VelmoraTidewardenRepository::repositories(described).value(0).displayName, QStringLiteral("described"));
}

// A selected id comes back unchanged while a listed repository has it. A stale id turns into no
// selection and is not moved to a neighbour, and having no selection stays that way even though
// the list offers a repository.
TEST(TidewardenRepository, ASelectionOutlivesARescanOnlyWhileItsRepositoryIsListed)
{
    const QList<VelmoraTidewardenRepository> list{{"a", "A", "", {}, std::nullopt}};
    EXPECT_EQ(VelmoraTidewardenRepository::validSelection(QStringLiteral("a"), list), QStringLiteral("a"));
    EXPECT_EQ(VelmoraTidewardenRepository::validSelection(QStringLiteral("gone"), list), std::nullopt);
    EXPECT_EQ(VelmoraTidewardenRepository::validSelection(std::nullopt, list), std::nullopt);
}

TEST(TidewardenRepository, NamesakesGetTheShortestPathTailThatTellsThemApart)
{
    // All share the name "app" and so compete for labels. Two worktrees is the default because
    // with exactly one, that worktree's location would replace the path given here.
    const auto repo = [](const QString& id, const QString& path, int worktrees = 2) {
        QList<VelmoraWorktree> members;
        for (int i = 0; i < worktrees; ++i)
            members << worktree(id + QString::number(i), "wt");
        return VelmoraTidewardenRepository{id, QStringLiteral("app"), QStringLiteral("remote:") + id, members, path};
    };
    auto labels = VelmoraTidewardenRepository::disambiguatedNames({repo("w", "/src/work/app"), repo("c", "/src/clients/app")});
    EXPECT_EQ(labels.value("w"), QStringLiteral("work/app"));
    EXPECT_EQ(labels.value("c"), QStringLiteral("clients/app"));

    // The path of x also ends in "work/app", so w and x both need a third piece. Nothing else ends
    // in "clients/app", so c keeps its two: labels grow one by one and not for the group as a
    // whole.
    labels = VelmoraTidewardenRepository::disambiguatedNames(
        {repo("w", "/src/work/app"), repo("c", "/src/clients/app"), repo("x", "/vol/x/work/app")});
    EXPECT_EQ(labels.value("w"), QStringLiteral("src/work/app"));
    EXPECT_EQ(labels.value("c"), QStringLiteral("clients/app"));
    EXPECT_EQ(labels.value("x"), QStringLiteral("x/work/app"));

    // a and b share "x/app" and are told apart by their third piece, which makes the label the
    // whole path without its leading slash. An empty path has no pieces, so n is labelled by its
    // remote identity.
    labels = VelmoraTidewardenRepository::disambiguatedNames({repo("a", "/a/x/app"), repo("b", "/b/x/app"), repo("n", "")});
    EXPECT_EQ(labels.value("a"), QStringLiteral("a/x/app"));
    EXPECT_EQ(labels.value("b"), QStringLiteral("b/x/app"));
    EXPECT_EQ(labels.value("n"), QStringLiteral("remote:n"));

    // One worktree: its location stands for the path; a single repository of a name has no label.
    VelmoraTidewardenRepository single = repo("s", "", 1);
    QList<VelmoraWorktree> located = single.worktrees.toList();
    located.first().location = QStringLiteral("scan/app");
    single.worktrees = located;
    // "/t" has a single piece, fewer than the usual two, so its label is the whole path.
    labels = VelmoraTidewardenRepository::disambiguatedNames({single, repo("t", "/t")});
    EXPECT_EQ(labels.value("s"), QStringLiteral("scan/app"));
    EXPECT_EQ(labels.value("t"), QStringLiteral("t"));
    VelmoraTidewardenRepository other = repo("o", "/o/app");
    // With a name of its own this repository gets no entry in the result, rather than an empty
    // label.
    other.displayName = QStringLiteral("other");
    EXPECT_FALSE(VelmoraTidewardenRepository::disambiguatedNames({other, single}).contains("o"));
}

// A repository of the namesake table: its path is its one worktree's location, else its primary
// path; none without either.
struct Namesake {
    const char* id;
    QString name;
    std::optional<QString> primary;
    // Two locations by default, so that a row giving just a primary path is labelled from that
    // path. Rows override this with one location, which then wins, or with none.
    QStringList locations = {QStringLiteral("wt/a"), QStringLiteral("wt/b")};
};

// The remote identity is "remote:" and the row's id, which is the label the table expects for rows
// without a usable path.
VelmoraTidewardenRepository namesake(const Namesake& row)
{
    QList<VelmoraWorktree> members;
    for (qsizetype i = 0; i < row.locations.size(); ++i) {
        members << worktree(QString::fromUtf8(row.id) + QString::number(i), QStringLiteral("wt"));
        members.last().location = row.locations.at(i);
    }
    return VelmoraTidewardenRepository{QString::fromUtf8(row.id), row.name, QStringLiteral("remote:") + QString::fromUtf8(row.id),
                                       members, row.primary};
}

// The captions of `repositories` asked for one at a time, every place twice in a shuffled order
// (and once outside the list), as a sidebar asks for the rows in sight: by id, as
// `disambiguatedNames` gives them.
QHash<QString, QString> captionsAskedOneByOne(const QList<VelmoraTidewardenRepository>& repositories, unsigned seed)
{
    // One object answers all the questions below, so an answer that depended on earlier ones would
    // show up under the shuffled order.
    const VelmoraTidewardenNamesakeCaptions captions(repositories);
    // The size of the list is the first place outside it and must give no caption.
    EXPECT_EQ(captions.caption(repositories.size()), std::nullopt);
    std::vector<qsizetype> order;
    for (qsizetype place = 0; place < repositories.size(); ++place)
        order.insert(order.end(), {place, place});
    std::shuffle(order.begin(), order.end(), std::mt19937{seed});
    QHash<QString, QString> labels;
    for (const qsizetype place : order) {
        const std::optional<QString> caption = captions.caption(place);
        if (caption) {
            // The lookup falls back to the caption itself, so the first answer for a place passes
            // and the second is compared with the first. Ids must be unique within the list, as
            // labels are kept by id.
            EXPECT_EQ(labels.value(repositories.at(place).id, *caption), *caption) << "asked again";
            labels.insert(repositories.at(place).id, *caption);
        }
    }
    return labels;
}

TEST(TidewardenRepository, NamesakeLabelsTable)
{
    using Labels = QHash<QString, QString>;
    const QString app = QStringLiteral("app");
    struct Row {
        const char* name;
        QList<Namesake> repositories;
        Labels expected;
    };
    // In "deep and shallow", "/app" and "/src/app" have at most two pieces and keep their whole
    // paths, even though the longer paths end in "src/app" too. "/home/me/src/app" cannot use that
    // shared tail and takes "me/src/app". In the row on longer tails, "x/app" blocks the two-piece
    // tail of d and e but is too short to block "r/x/app".
    const Row rows[] = {
        {"one repository", {{"a", app, "/src/app"}}, {}},
        {"no repositories", {}, {}},
        {"two parents", {{"w", app, "/src/work/app"}, {"c", app, "/src/clients/app"}},
         {{"w", "work/app"}, {"c", "clients/app"}}},
        {"names differing in case are not namesakes", {{"u", "App", "/x/App"}, {"l", app, "/y/app"}}, {}},
        {"names differing in Unicode form are not namesakes",
         {{"c", QStringLiteral("caf\u00e9"), "/x/caf\u00e9"}, {"d", QStringLiteral("cafe\u0301"), "/y/cafe\u0301"}}, {}},
        {"pieces differing in case tell apart", {{"u", app, "/x/Work/app"}, {"l", app, "/x/work/app"}},
         {{"u", "Work/app"}, {"l", "work/app"}}},
        {"a namesake of a namesake", {{"a", app, "/a/x/app"}, {"b", app, "/b/x/app"}, {"c", app, "/c/y/app"}},
         {{"a", "a/x/app"}, {"b", "b/x/app"}, {"c", "y/app"}}},
        {"deep and shallow",
         {{"r", app, "/app"}, {"s", app, "/src/app"}, {"m", app, "/home/me/src/app"}, {"y", app, "/home/you/src/app"}},
         {{"r", "app"}, {"s", "src/app"}, {"m", "me/src/app"}, {"y", "you/src/app"}}},
        {"every shorter tail shared: the whole path", {{"s", app, "/a/b/c/app"}, {"l", app, "/z/a/b/c/app"}},
         {{"s", "a/b/c/app"}, {"l", "z/a/b/c/app"}}},
        {"the same path twice", {{"a", app, "/s/t/app"}, {"b", app, "/s/t/app"}},
         {{"a", "s/t/app"}, {"b", "s/t/app"}}},
        {"doubled and trailing slashes are not pieces",
         {{"w", app, "/src//work/app/"}, {"c", app, "src/clients//app"}, {"p", app, "projects/app"}},
         {{"w", "work/app"}, {"c", "clients/app"}, {"p", "projects/app"}}},
        {"a shorter path is no rival at a longer tail",
         {{"t", app, "x/app"}, {"d", app, "/q/r/x/app"}, {"e", app, "/q/s/x/app"}},
         {{"t", "x/app"}, {"d", "r/x/app"}, {"e", "s/x/app"}}},
        {"one worktree's location, then the primary path, then the remote identity",
         {{"o", app, "/p/q/app", {"scan/app"}},
          {"p", app, "/p/q/app"},
          {"z", app, "/r/app", {}},
          {"n", app, std::nullopt},
          {"e", app, "///"}},
         {{"o", "scan/app"}, {"p", "q/app"}, {"z", "r/app"}, {"n", "remote:n"}, {"e", "remote:e"}}},
        {"pathless namesakes collide with nobody", {{"a", app, std::nullopt}, {"b", app, std::nullopt}, {"c", app, "/k/l/app"}},
         {{"a", "remote:a"}, {"b", "remote:b"}, {"c", "l/app"}}},
        {"groups are labelled apart, single names not",
         {{"a1", app, "/one/x/app"}, {"l1", "lib", "/one/x/lib"}, {"a2", app, "/two/x/app"}, {"s", "solo", "/s/o/solo"},
          {"l2", "lib", "/two/y/lib"}},
         {{"a1", "one/x/app"}, {"a2", "two/x/app"}, {"l1", "x/lib"}, {"l2", "y/lib"}}},
    };
    for (const Row& row : rows) {
        QList<VelmoraTidewardenRepository> repositories;
        for (const Namesake& repository : row.repositories)
            repositories << namesake(repository);
        // Whole maps are compared, so a label given to a repository without a namesake fails just
        // as a wrong label does.
        EXPECT_EQ(VelmoraTidewardenRepository::disambiguatedNames(repositories), row.expected) << row.name;
        EXPECT_EQ(captionsAskedOneByOne(repositories, 1), row.expected) << row.name << " (one by one)";
        // The labels do not depend on the order of the list.
        std::reverse(repositories.begin(), repositories.end());
        EXPECT_EQ(VelmoraTidewardenRepository::disambiguatedNames(repositories), row.expected) << row.name << " (reversed)";
        EXPECT_EQ(captionsAskedOneByOne(repositories, 2), row.expected) << row.name << " (reversed, one by one)";
    }
}

// The labels by their rule, pair by pair: each namesake with a path takes the shortest tail of at
// least two pieces (and fewer than all) that no other namesake's path ends with, else its whole path.
QHash<QString, QString> labelsByTheRule(const QList<VelmoraTidewardenRepository>& repositories)
{
    // Exactly one worktree makes its location the path, even when a primary path is set; with none
    // or several the primary path counts. Skipping empty parts makes "/src//work/app/" the three
    // pieces src, work and app.
    const auto pathOf = [](const VelmoraTidewardenRepository& repository) {
        if (repository.worktrees.size() == 1)
            return repository.worktrees.first().location.split(u'/', Qt::SkipEmptyParts);
        return repository.localPrimaryPath.value_or(QString()).split(u'/', Qt::SkipEmptyParts);
    };
    QHash<QString, QString> labels;
    for (const VelmoraTidewardenRepository& repository : repositories) {
        const QStringList own = pathOf(repository);
        bool namesake = false;
        // Starts at the whole path, which stays the answer when each shorter tail is shared and
        // when the path has fewer than three pieces, as the loop below then does not run.
        qsizetype length = own.size();
        // Runs from long tails to short ones, so the last unshared length recorded is the
        // shortest. For "/home/me/src/app" beside "/home/you/src/app", three pieces are unshared
        // and recorded, two are shared, and the length stays 3.
        for (qsizetype k = own.size() - 1; k >= 2; --k) {
            bool shared = false;
            for (const VelmoraTidewardenRepository& other : repositories) {
                // A repository is recognised as itself by address and not by its path, so another
                // one with an identical path still counts as a rival.
                if (&other == &repository || other.displayName != repository.displayName)
                    continue;
                const QStringList theirs = pathOf(other);
                // The size test has to come first: a path with fewer than k pieces cannot end in
                // the tail, and mid() would be given a negative start.
                shared = shared || (theirs.size() >= k && theirs.mid(theirs.size() - k) == own.mid(own.size() - k));
            }
            if (!shared)
                length = k;
        }
        // Namesakes without a path count here although they share no tail with anyone, so their
        // presence alone is enough to give the others a label.
        for (const VelmoraTidewardenRepository& other : repositories)
            namesake = namesake || (&other != &repository && other.displayName == repository.displayName);
        if (namesake)
            labels.insert(repository.id, own.isEmpty() ? repository.remoteIdentity : own.mid(own.size() - length).join(u'/'));
    }
    return labels;
}

TEST(TidewardenRepository, NamesakeLabelsFollowTheirRuleOnRandomPaths)
{
    // Few names and few pieces, so that groups are large and paths share tails of every length;
    // doubled and trailing slashes, case and Unicode forms among them.
    const QStringList words{"a", "b", "A", "ab", QStringLiteral("\u00e9"), QStringLiteral("e\u0301")};
    // The seeds are fixed, so a failure can be repeated from the seed in its message. Adding or
    // reordering draws changes the cases that a seed stands for.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random{seed};
        // Gives 0 to n - 1; n must be above zero, since it is the divisor of a remainder.
        const auto pick = [&](qsizetype n) { return qsizetype(random() % std::size_t(n)); };
        QList<VelmoraTidewardenRepository> repositories;
        const qsizetype count = 1 + pick(60);
        // Names are drawn from the first one to four words, so up to 60 repositories share very
        // few names. "a" and "A" can both occur and must stay separate groups.
        const qsizetype names = 1 + pick(4);
        for (qsizetype r = 0; r < count; ++r) {
            QString path = pick(2) ? QStringLiteral("/") : QString();
            // Zero to five pieces, about one in four followed by a doubled slash. A path may
            // therefore be empty or a lone slash, which leads to the remote identity.
            for (qsizetype d = pick(6); d > 0; --d)
                path += words.at(pick(words.size())) + (pick(4) == 0 ? QStringLiteral("//") : QStringLiteral("/"));
            // Removes one closing slash about half the time; after a doubled slash one still
            // remains, and an empty path is left as it is.
            if (pick(2))
                path.chop(1);
            VelmoraTidewardenRepository made{QStringLiteral("r%1").arg(r), words.at(pick(names)), QStringLiteral("remote%1").arg(r),
                                             {}, pick(4) ? std::optional<QString>(path) : std::nullopt};
            QList<VelmoraWorktree> members;
            // Zero, one or two worktrees, so that the rule for a single worktree's location
            // applies to about a third of the repositories.
            for (qsizetype w = pick(3); w > 0; --w) {
                members << worktree(made.id + QString::number(w), QStringLiteral("wt"));
                // The location either repeats the primary path or is a short one under "x/", so
                // taking the wrong source for the path tends to change the label.
                members.last().location = pick(2) ? path : QStringLiteral("x/") + words.at(pick(words.size()));
            }
            made.worktrees = members;
            repositories << made;
        }
        const QHash<QString, QString> expected = labelsByTheRule(repositories);
        EXPECT_EQ(VelmoraTidewardenRepository::disambiguatedNames(repositories), expected) << "seed " << seed;
        EXPECT_EQ(captionsAskedOneByOne(repositories, seed), expected) << "seed " << seed << ", one by one";
    }
}

TEST(TidewardenRepositorySizeBar, SegmentsStackTheKnownSizesInListOrder)
{
    using Segments = QHash<QString, bar::Segment>;
    struct Row {
        const char* name;
        QList<bar::Entry> entries;
        Segments expected;
    };
    // A segment is a start and a length, both as fractions of the sum of the known sizes. For
    // "repeated id" the sum is 4: a covers 0 to 0.25, b 0.25 to 0.75, and the second a starts at
    // 0.75 and replaces the first. Negative sizes are left out of the sum as well. A sum of zero
    // gives no segments, but a zero beside a positive size keeps one of length 0.
    const Row rows[] = {
        {"empty", {}, {}},
        {"all absent", {{"a", std::nullopt}, {"b", std::nullopt}}, {}},
        {"all zero", {{"a", 0}, {"b", 0}}, {}},
        {"single", {{"a", 7}}, {{"a", {0, 1}}}},
        {"absent skipped", {{"a", 1}, {"b", 3}, {"c", std::nullopt}}, {{"a", {0, 0.25}}, {"b", {0.25, 0.75}}}},
        {"zero first", {{"a", 0}, {"b", 10}}, {{"a", {0, 0}}, {"b", {0, 1}}}},
        {"negative skipped", {{"a", -5}, {"b", 5}}, {{"b", {0, 1}}}},
        {"repeated id", {{"a", 1}, {"b", 2}, {"a", 1}}, {{"a", {0.75, 0.25}}, {"b", {0.25, 0.5}}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bar::segments(row.entries), row.expected) << row.name;
}

// A total adds up the sizes that are known, so 3 and an unknown size give 3. It is absent for the
// repository whose one worktree has no size.
TEST(TidewardenRepositorySizeBar, EntriesCarryTheRepositoryTotals)
{
    VelmoraTidewardenRepository sized{"s", "S", "", QList{worktree("a", "a", 3), worktree("b", "b")}, std::nullopt};
    VelmoraTidewardenRepository unknown{"u", "U", "", QList{worktree("c", "c")}, std::nullopt};
    const QList<bar::Entry> entries = bar::entries({sized, unknown});
    // Ends the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].sizeBytes, 3);
    EXPECT_EQ(entries[1].sizeBytes, std::nullopt);
}

} // namespace

namespace {

TEST(TidewardenRepositorySizeBar, TheFillIsAtLeastThreePointsAndStaysInsideTheTrack)
{
    struct Row {
        const char* name;
        std::optional<bar::Segment> segment;
        double width;
        std::optional<bar::Fill> expected;
    };
    // A share of 0.001 on a track of 100 would be 0.1 wide and is raised to 3. Starting at 99.9
    // that would reach 102.9, so the start moves back to 97. On a track of 2 the width is capped
    // at the track itself. The minimum does not apply to a share of zero, which gives no fill at
    // all.
    const Row rows[] = {
        {"no segment", std::nullopt, 100, std::nullopt},
        {"no width", bar::Segment{0, 0.5}, 0, std::nullopt},
        {"no share", bar::Segment{0.5, 0}, 100, std::nullopt},
        {"first half", bar::Segment{0, 0.5}, 100, bar::Fill{0, 50}},
        {"tiny share", bar::Segment{0.2, 0.001}, 100, bar::Fill{20, 3}},
        {"tiny share at the end", bar::Segment{0.999, 0.001}, 100, bar::Fill{97, 3}},
        {"whole track", bar::Segment{0, 1}, 80, bar::Fill{0, 80}},
        {"narrow track", bar::Segment{0, 0.5}, 2, bar::Fill{0, 2}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bar::fill(row.segment, row.width), row.expected) << row.name;
}

} // namespace
