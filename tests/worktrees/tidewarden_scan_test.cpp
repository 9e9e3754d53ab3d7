// Scans of real repositories through the built launcher and the real node runtime, the inventory
// built from reports, the merge and refresh of inventories, and the removal ledger.

#include "VelmoraRelay/worktrees/tidewarden_inventory.h"
#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"
#include "VelmoraRelay/worktrees/tidewarden_scan.h"

#include "VelmoraRelay/platform/clock.h"
#include "support/test_paths.h"
#include "worktrees/git_test_repository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace velmora {
namespace {

using Kind = GitTidewardenProbe::ProbeError::Kind;
using testing::makeRepository;
using testing::runGit;

// Used both by the probes and by id() below. The expected identifiers match the scanned ones
// because both sides hash with the same key.
const QByteArray key(32, 'k');

// Points at the launcher in the build output, so tests that use this probe need it to be built
// first. A test can still replace the launch by setting reportRunner on the returned copy.
GitTidewardenProbe realProbe()
{
    GitTidewardenProbe probe;
    probe.executableURL = test::binaryDirectory() + QStringLiteral("/git-tidewarden/git-tidewarden");
    probe.identifierKey = key;
    probe.timeout = 120;
    return probe;
}

// Computes the identifier a scan should give. The text must match exactly what production code
// hashes: the resolved path for a worktree, or the word repository directly followed by the
// primary path for a repository.
QString id(const QString& text)
{
    return GitTidewardenProbe::identifier(text, key);
}

// Returns the first match, or null when there is none. The pointer refers into the inventory, so
// the inventory must outlive it and its list must not change meanwhile.
const VelmoraWorktree* named(const VelmoraWorktreeInventory& inventory, const QString& name)
{
    for (const auto& worktree : inventory.worktrees) {
        if (worktree.name == name)
            return &worktree;
    }
    return nullptr;
}

// Replaces the contents of an existing file and does not create parent folders, so the folder has
// to exist. A failed open records a failure and leaves this function, but the calling test carries
// on. The data is flushed when the file object goes out of scope, before a following git command
// or scan looks at it.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// origin.git (bare) and root/app cloned from it, with linked worktrees merged, ahead (an unmerged
// commit), dirty, one nested inside the primary checkout and one outside the root.
struct RepositoryTree {
    // Removes the whole tree when the fixture is destroyed, including the worktree outside the
    // root, since everything lives below this folder.
    QTemporaryDir dir;
    QString base;
    QString root;
    QString app;

    RepositoryTree()
    {
        // Identifiers and locations are compared as exact text, so the base is resolved once here
        // and the other paths are built from it.
        base = QDir(dir.path()).canonicalPath();
        root = base + QStringLiteral("/root");
        app = root + QStringLiteral("/app");
        QDir().mkpath(root);
        runGit(base, {"init", "-q", "--bare", "-b", "main", "origin.git"});
        runGit(base, {"clone", "-q", "origin.git", "root/app"});
        // The clone starts without a commit. The linked worktrees below branch off the current
        // commit, so one has to exist first, and pushing it gives origin a main branch to compare
        // with.
        runGit(app, {"commit", "-q", "--allow-empty", "-m", "first"});
        runGit(app, {"push", "-q", "origin", "main"});
        // Cloning an empty repository leaves no origin/HEAD behind. Setting it by hand records
        // main as the default branch of the remote.
        runGit(app, {"remote", "set-head", "origin", "main"});
        runGit(app, {"worktree", "add", "-q", "-b", "merged", "../wt-merged"});
        runGit(app, {"worktree", "add", "-q", "-b", "ahead", "../wt-ahead"});
        // Made inside the linked worktree and not pushed, so the branch ahead is exactly one
        // commit beyond origin/main, while merged still points at the shared first commit.
        runGit(root + QStringLiteral("/wt-ahead"), {"commit", "-q", "--allow-empty", "-m", "ahead"});
        runGit(app, {"worktree", "add", "-q", "-b", "dirty", "../wt-dirty"});
        write(root + QStringLiteral("/wt-dirty/notes.txt"), "work");
        runGit(app, {"worktree", "add", "-q", "-b", "nested", ".worktrees/wt-nested"});
        // Without this rule the nested worktree's folder would show up as untracked content of the
        // primary checkout.
        write(app + QStringLiteral("/.git/info/exclude"), ".worktrees/\n");
        runGit(app, {"worktree", "add", "-q", "-b", "outside", base + QStringLiteral("/elsewhere/wt-outside")});
    }
};

TEST(TidewardenScan, ScansRealRepositoriesThroughTheLauncherAndNode)
{
    RepositoryTree tree;
    ManualClock clock;
    tidewarden_scan::Sources sources;
    sources.clock = &clock;
    QList<TidewardenScanProgress> progress;
    TidewardenScanCancellation cancellation;
    // The same root is passed twice, once with a trailing slash. The counts below expect it to be
    // scanned as one directory.
    const auto scanned = tidewarden_scan::scan(realProbe(), {tree.root + QStringLiteral("/"), tree.root}, true, &cancellation, sources,
                                               [&](const TidewardenScanProgress& p) { progress.append(p); });
    ASSERT_TRUE(scanned) << scanned.error().message.toStdString();
    const VelmoraWorktreeInventory& inventory = *scanned;

    EXPECT_EQ(inventory.state, VelmoraWorktreeInventory::State::ready);
    // The fixture has five linked worktrees. The one in elsewhere is outside the root, which
    // leaves merged, ahead, dirty and nested. The primary checkout and the outside worktree appear
    // in their own counters instead.
    EXPECT_EQ(inventory.message, QStringLiteral("Scanned 1 directory; found 1 repositories and 4 non-primary worktrees."));
    EXPECT_EQ(inventory.rootsCount, 1);
    // The time comes from the manual clock, which this test does not advance, so the value does
    // not depend on when the test runs.
    EXPECT_EQ(inventory.generatedAtEpochSeconds, 1'700'000'000);
    EXPECT_EQ(inventory.excludedPrimaryCount, 1);
    EXPECT_EQ(inventory.outsideRootCount, 1);
    EXPECT_EQ(inventory.scanIssueCount, 0);
    // Names the folder that contains the outside worktree, not the worktree itself.
    EXPECT_EQ(inventory.localAuthorizationDirectoryPaths, QStringList{tree.base + QStringLiteral("/elsewhere")});
    EXPECT_EQ(inventory.totalWorktreeCount, 4);
    EXPECT_FALSE(inventory.isTruncated);

    ASSERT_EQ(inventory.repositories.size(), 1);
    const QString repositoryID = id(QStringLiteral("repository") + tree.app);
    EXPECT_EQ(inventory.repositories[0].id, repositoryID);
    // Matches the base name of origin.git and not the checkout folder, which is called app.
    EXPECT_EQ(inventory.repositories[0].displayName, QStringLiteral("origin"));
    EXPECT_EQ(inventory.repositories[0].localPrimaryPath, tree.app);

    const VelmoraWorktree* merged = named(inventory, QStringLiteral("wt-merged"));
    const VelmoraWorktree* ahead = named(inventory, QStringLiteral("wt-ahead"));
    const VelmoraWorktree* dirty = named(inventory, QStringLiteral("wt-dirty"));
    const VelmoraWorktree* nested = named(inventory, QStringLiteral("wt-nested"));
    // The pointers are dereferenced from here on, so a missing worktree has to end the test
    // instead of crashing it.
    ASSERT_TRUE(merged && ahead && dirty && nested);
    EXPECT_EQ(named(inventory, QStringLiteral("app")), nullptr);
    EXPECT_EQ(named(inventory, QStringLiteral("wt-outside")), nullptr);

    EXPECT_EQ(merged->id, id(tree.root + QStringLiteral("/wt-merged")));
    EXPECT_EQ(merged->repositoryID, repositoryID);
    // A location starts with the name of the root folder and continues with the path below it, so
    // the temporary folder above the root does not appear.
    EXPECT_EQ(merged->location, QStringLiteral("root/wt-merged"));
    EXPECT_EQ(merged->branch, QStringLiteral("merged"));
    EXPECT_EQ(merged->unmergedCommits, 0);
    EXPECT_EQ(merged->evidence->bucket, VelmoraBoardBucket::readyIfUnused);
    EXPECT_EQ(merged->evidence->label, QStringLiteral("ready if unused: remove checkout, retain branch"));
    ASSERT_TRUE(merged->details);
    // The live verification ran through the launcher against the origin.
    EXPECT_EQ(merged->details->defaultBranchStatus, VelmoraDefaultBranchStatus::checked);
    EXPECT_EQ(merged->details->defaultBranchContainment, VelmoraDefaultBranchContainment::contained);
    EXPECT_TRUE(merged->details->hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(merged->details->scannerTier, QStringLiteral("worktree-only"));
    EXPECT_EQ(merged->details->activityStatus, VelmoraWorktreeActivityStatus::inactive);
    EXPECT_GT(merged->sizeBytes.value_or(0), 0);

    // The single local commit is enough to move an otherwise clean worktree from ready to push
    // first.
    EXPECT_EQ(ahead->unmergedCommits, 1);
    EXPECT_EQ(ahead->evidence->bucket, VelmoraBoardBucket::pushFirst);

    // One untracked file makes the worktree dirty and blocked. Its branch has no commit of its
    // own, so the uncommitted file is what separates it from the merged worktree.
    EXPECT_TRUE(dirty->isDirty);
    EXPECT_EQ(dirty->evidence->bucket, VelmoraBoardBucket::blocked);
    EXPECT_EQ(dirty->evidence->label, QStringLiteral("blocked: uncommitted work"));
    EXPECT_EQ(dirty->details->untrackedCount, 1);
    EXPECT_TRUE(dirty->details->lastFileChangeAtEpochSeconds.has_value());

    EXPECT_EQ(nested->location, QStringLiteral("root/app/.worktrees/wt-nested"));
    // The primary checkout is not an in-root worktree, so it is no size ancestor.
    EXPECT_EQ(nested->sizeAncestorIDs, QStringList());

    // Calling last() on an empty list is undefined, so this check has to end the test if no
    // progress was reported.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().title, QStringLiteral("Finalizing inventory"));
    EXPECT_EQ(progress.last().inventoryRepositories, 1);
    // Once the scan has returned, the cancellation object must not still name a process group,
    // because a later cancel would then aim at processes of a finished scan.
    EXPECT_EQ(cancellation.processGroup(), std::nullopt);
}

// A locked worktree whose folder was deleted stays listed by git. The scan reports it in its own
// state with no scan issue, so the ledger reconciles: a deleted unlocked worktree is recorded as
// removed, and the locked one is no longer watched. A folder name that spells a worktree record
// adds no worktree.
TEST(TidewardenScan, ALockedWorktreeWithoutItsFolderKeepsTheScanCleanAndTheLedgerReconciles)
{
    RepositoryTree tree;
    runGit(tree.app, {"worktree", "add", "-q", "-b", "locked", "../wt-locked"});
    runGit(tree.app, {"worktree", "lock", "../wt-locked"});
    // The folder name contains a line break followed by text that looks like the start of a record
    // in git's worktree list. Reading that list line by line would yield a second worktree at
    // app/src.
    const QString odd = tree.root + QStringLiteral("/odd\nworktree ") + tree.app + QStringLiteral("/src");
    // The folder named by the false record really exists, so a wrongly split record could not be
    // dropped merely because its path is missing.
    QDir().mkpath(tree.app + QStringLiteral("/src"));
    runGit(tree.app, {"worktree", "add", "-q", "-b", "odd", odd});
    const GitTidewardenProbe probe = realProbe();
    const QStringList roots{tree.root};

    const auto before = tidewarden_scan::scan(probe, roots, false, nullptr, {}, {});
    ASSERT_TRUE(before) << before.error().message.toStdString();
    TidewardenRemovalLedger ledger;
    ledger.setRootPaths(roots);
    // The first reconcile has nothing to compare with and fills the watch list. The second one,
    // after the deletions, can report a removal only for entries recorded here.
    ledger.reconcile(*before, 100, roots, probe);
    const QString lockedID = id(tree.root + QStringLiteral("/wt-locked"));
    const QString mergedID = id(tree.root + QStringLiteral("/wt-merged"));
    // Reads the ledger by reference at each call, so the same helper shows the state before and
    // after the second reconcile.
    const auto isWatched = [&](const QString& worktreeID) {
        return std::any_of(ledger.watched.cbegin(), ledger.watched.cend(), [&](const auto& entry) { return entry.worktree.id == worktreeID; });
    };
    ASSERT_TRUE(isWatched(lockedID) && isWatched(mergedID));

    // The folders are deleted directly and not through git, so git's own records of both worktrees
    // are still there when the next scan runs.
    ASSERT_TRUE(QDir(tree.root + QStringLiteral("/wt-locked")).removeRecursively());
    ASSERT_TRUE(QDir(tree.root + QStringLiteral("/wt-merged")).removeRecursively());
    const auto after = tidewarden_scan::scan(probe, roots, false, nullptr, {}, {});
    ASSERT_TRUE(after) << after.error().message.toStdString();
    EXPECT_EQ(after->scanIssueCount, 0);
    // Before the deletion the root held six linked worktrees: the fixture's four plus locked and
    // odd. The merged one drops out and the locked one stays listed, which leaves five.
    EXPECT_EQ(after->message, QStringLiteral("Scanned 1 directory; found 1 repositories and 5 non-primary worktrees."));
    // Looks up by identifier because the odd worktree's last path part is src, so a search by its
    // branch name would not find it. The pointer refers into the second scan's inventory.
    const auto byID = [&](const QString& worktreeID) -> const VelmoraWorktree* {
        for (const auto& worktree : after->worktrees) {
            if (worktree.id == worktreeID)
                return &worktree;
        }
        return nullptr;
    };
    const VelmoraWorktree* locked = byID(lockedID);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked);
    EXPECT_EQ(locked->evidence->bucket, VelmoraBoardBucket::blocked);
    EXPECT_EQ(locked->evidence->label, QStringLiteral("blocked: worktree is locked"));
    EXPECT_EQ(byID(mergedID), nullptr);
    ASSERT_TRUE(byID(id(odd)));
    EXPECT_EQ(byID(id(odd))->branch, QStringLiteral("odd"));
    // This identifier would be present if the line break in the folder name had split the record
    // in two.
    EXPECT_EQ(byID(id(tree.app + QStringLiteral("/src"))), nullptr);

    ledger.reconcile(*after, 200, roots, probe);
    // The locked worktree's folder is gone as well, yet it must not count as removed, because the
    // scan still lists it. Exactly one entry shows that.
    ASSERT_EQ(ledger.removed.size(), 1);
    EXPECT_EQ(ledger.removed[0].worktree.id, mergedID);
    EXPECT_EQ(ledger.removed[0].detectedAtEpochSeconds, 200);
    EXPECT_FALSE(isWatched(lockedID)) << "a watched folder that is gone would ask for a rediscovery at every watch check";
    EXPECT_TRUE(isWatched(id(odd)));
}

TEST(TidewardenScan, RootsAreCheckedBeforeAnythingStarts)
{
    GitTidewardenProbe probe = realProbe();
    int runs = 0;
    // Stands in for starting the launcher and counts the calls. It returns a valid report without
    // repositories, so a scan that gets this far succeeds.
    probe.reportRunner = [&](const QStringList&) -> Expected<QByteArray, GitTidewardenProbe::ProbeError> {
        ++runs;
        return QByteArray(R"({"schemaVersion":1,"repos":[]})");
    };
    // An empty root list is a normal result with its own state and message, not an error.
    const auto empty = tidewarden_scan::scan(probe, {}, false, nullptr, {}, {});
    EXPECT_EQ(empty->state, VelmoraWorktreeInventory::State::notConfigured);
    EXPECT_EQ(empty->message, QStringLiteral("Add directories where you store worktrees to start scanning."));

    QTemporaryDir dir;
    const QString a = QDir(dir.path()).canonicalPath() + QStringLiteral("/a");
    QDir().mkpath(a);
    const QString missing = QDir(dir.path()).canonicalPath() + QStringLiteral("/b");
    // The missing folder is listed beside a valid one. The scan fails as a whole and names the
    // missing path instead of scanning the rest, and the counter still at zero shows that no
    // report was requested.
    const auto failed = tidewarden_scan::scan(probe, {missing, a}, false, nullptr, {}, {});
    EXPECT_EQ(failed.error(), (GitTidewardenProbe::ProbeError{Kind::scanFailed, QStringLiteral("A configured directory is missing or unreadable: ") + missing}));
    EXPECT_EQ(runs, 0);

    // Both spellings lead to the same folder, so they count as one directory and cause one run.
    const auto twice = tidewarden_scan::scan(probe, {a, a + QStringLiteral("/./")}, false, nullptr, {}, {});
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->message, QStringLiteral("Scanned 1 directory; found 0 repositories and 0 non-primary worktrees."));
    EXPECT_EQ(runs, 1) << "no repository needs verification, so nothing else runs";
}

// The extra text follows the repos array directly and must bring its own leading comma; when it is
// empty the document stays valid. Both values go in with one arg call, so a percent marker inside
// the first is not replaced by the second.
QByteArray reportWith(const QString& repos, const QString& extra = {})
{
    return QStringLiteral(R"({"schemaVersion":1,"repos":[%1]%2})").arg(repos, extra).toUtf8();
}

// The inputs keep a pointer to the clock after this function returns, so the clock is static. A
// local one would leave that pointer dangling.
tidewarden_inventory::Inputs inputsFor(const QByteArray& report, const QStringList& roots)
{
    static ManualClock clock;
    tidewarden_inventory::Inputs inputs;
    inputs.report = report;
    inputs.roots = roots;
    inputs.identifierKey = key;
    inputs.clock = &clock;
    return inputs;
}

TEST(TidewardenInventory, MessagesCountsAndRefusedReports)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const QString second = root + QStringLiteral("/second");
    QDir().mkpath(second);
    // An unsupported version and a missing repos key end in the same error kind, so a caller
    // cannot tell them apart by kind.
    EXPECT_EQ(tidewarden_inventory::makeInventory(inputsFor(R"({"schemaVersion":2,"repos":[]})", {root})).error().kind, Kind::invalidReport);
    EXPECT_EQ(tidewarden_inventory::makeInventory(inputsFor(R"({"schemaVersion":1})", {root})).error().kind, Kind::invalidReport);
    EXPECT_EQ(tidewarden_inventory::makeInventory(inputsFor(reportWith({}), {root}))->message,
              QStringLiteral("Scanned 1 directory; found 0 repositories and 0 non-primary worktrees."));
    EXPECT_EQ(tidewarden_inventory::makeInventory(inputsFor(reportWith({}), {root, second}))->message,
              QStringLiteral("Scanned 2 directories; found 0 repositories and 0 non-primary worktrees."));
    // A reported error does not fail the inventory. It replaces the message with the counts and
    // raises the issue count, which the removal ledger later uses to hold back removals.
    const auto withError = tidewarden_inventory::makeInventory(inputsFor(reportWith({}, QStringLiteral(R"(,"errors":["x: failed"])")), {root}));
    EXPECT_EQ(withError->message, QStringLiteral("Some repositories could not be scanned."));
    EXPECT_EQ(withError->scanIssueCount, 1);

    TidewardenScanCancellation cancellation;
    // Cancelling before the call shows that the builder checks the flag itself: the report is
    // valid, and the result is still an error of kind cancelled.
    cancellation.cancel();
    auto inputs = inputsFor(reportWith(QStringLiteral(R"({"worktrees":[]})")), {root});
    inputs.cancellation = &cancellation;
    EXPECT_EQ(tidewarden_inventory::makeInventory(inputs).error().kind, Kind::cancelled);
}

// Runs one report through overlapping roots, a linked path, a repeated checkout, an unknown tier,
// a worktree that is itself a root and one outside both roots. Six reported paths end as three
// worktrees: wt arrives three times and counts once, and out/x is counted as outside.
TEST(TidewardenInventory, PathsLocationsAndDuplicates)
{
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    const QString outer = base + QStringLiteral("/a");
    const QString inner = outer + QStringLiteral("/src");
    for (const QString& folder : {inner + QStringLiteral("/app/wt"), inner + QStringLiteral("/app/wt/deeper"), base + QStringLiteral("/out/x")})
        QDir().mkpath(folder);
    // The link sits outside both roots but leads to wt inside them. It has to be resolved before
    // the root check and the duplicate check, or it would be counted as a second outside worktree.
    ASSERT_EQ(::symlink(QFile::encodeName(inner + QStringLiteral("/app/wt")).constData(), QFile::encodeName(base + QStringLiteral("/link")).constData()), 0);
    const QString repos = QStringLiteral(R"({"repository":"owner/name ","worktrees":[
        {"path":"%1/app/wt","tier":"worktree-only","unmergedCommits":-1},
        {"path":"%2/link","tier":"worktree-only"},
        {"path":"%1/app/wt/deeper","tier":"Worktree-only"},
        {"path":"%1","tier":"blocked","dirty":true},
        {"path":"%2/out/x","tier":"worktree-only"}]},
        {"worktrees":[{"path":"%1/app/wt","tier":"blocked"}]},
        {"worktrees":[]})")
                              .arg(inner, base);
    const auto inventory = tidewarden_inventory::makeInventory(inputsFor(reportWith(repos), {outer, inner}));
    ASSERT_TRUE(inventory) << inventory.error().message.toStdString();
    EXPECT_EQ(inventory->worktrees.size(), 3);
    EXPECT_EQ(inventory->outsideRootCount, 1);
    EXPECT_EQ(inventory->localAuthorizationDirectoryPaths, QStringList{base + QStringLiteral("/out")});
    // The report has three repository entries. The message counts two, while the summary list
    // checked at the end holds one, so the two numbers must not be treated as the same thing.
    EXPECT_EQ(inventory->message, QStringLiteral("Scanned 2 directories; found 2 repositories and 3 non-primary worktrees."));

    const VelmoraWorktree* wt = named(*inventory, QStringLiteral("wt"));
    ASSERT_TRUE(wt);
    // Both roots contain this path, and the deeper one gives the label: src/app/wt, not
    // a/src/app/wt.
    EXPECT_EQ(wt->location, QStringLiteral("src/app/wt"));
    // The checkout is reported again by an entry without a repository name, and the first entry's
    // name is the one that stays, trimmed of its trailing space.
    EXPECT_EQ(wt->repository, QStringLiteral("owner/name"));
    EXPECT_EQ(wt->unmergedCommits, std::nullopt);
    EXPECT_FALSE(wt->isDirty);
    // The root src is itself a listed worktree and contains wt on disk, so its identifier is
    // recorded as a size ancestor. Adding up both sizes would count wt twice.
    EXPECT_EQ(wt->sizeAncestorIDs, QStringList{id(inner)});
    const VelmoraWorktree* self = named(*inventory, QStringLiteral("src"));
    ASSERT_TRUE(self);
    // A worktree that is the root itself has no path below it, so a dot takes that place.
    EXPECT_EQ(self->location, QStringLiteral("src/."));
    const VelmoraWorktree* deeper = named(*inventory, QStringLiteral("deeper"));
    ASSERT_TRUE(deeper);
    // The tier is spelled with a capital letter and is therefore unknown. The worktree stays in
    // the list without evidence and carries an issue text, so one unknown value does not hide a
    // checkout.
    EXPECT_EQ(deeper->evidence, std::nullopt);
    EXPECT_EQ(deeper->inspectionIssue, QString::fromLatin1(tidewarden_inventory::unsupportedClassificationIssue));
    // Ancestors run from the outermost inwards: first src, then wt.
    EXPECT_EQ(deeper->sizeAncestorIDs, (QStringList{id(inner), id(inner + QStringLiteral("/app/wt"))}));

    QStringList names;
    for (const auto& repository : inventory->repositories)
        names.append(repository.displayName + QLatin1Char('=') + repository.remoteIdentity);
    // The anonymous repository keys on the same first checkout: one summary for both.
    EXPECT_EQ(names, (QStringList{"name=owner/name"}));
}

// The root / has no folder name to use as a label, so the word Root takes its place. The path
// already begins with a slash and none is added: /tmp/x would become Root/tmp/x.
TEST(TidewardenInventory, TheRootSlashLabelsLocationsRoot)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).canonicalPath();
    const auto inventory =
        tidewarden_inventory::makeInventory(inputsFor(reportWith(QStringLiteral(R"({"worktrees":[{"path":"%1","tier":"worktree-only"}]})").arg(path)), {"/"}));
    ASSERT_EQ(inventory->worktrees.size(), 1);
    EXPECT_EQ(inventory->worktrees[0].location, QStringLiteral("Root") + path);
}

// Fills in just what the merge and ledger tests compare. Without a size argument the worktree
// counts as not measured, which is different from a size of zero.
VelmoraWorktree scannedWorktree(const QString& worktreeID, const QString& repositoryID, std::optional<std::int64_t> size = std::nullopt)
{
    VelmoraWorktree w;
    w.id = worktreeID;
    w.name = worktreeID;
    w.repositoryID = repositoryID;
    w.repository = repositoryID;
    w.location = QStringLiteral("root/") + worktreeID;
    w.sizeBytes = size;
    return w;
}

VelmoraRepositorySummary repository(const QString& repositoryID)
{
    return VelmoraRepositorySummary::make({repositoryID, repositoryID, repositoryID, std::nullopt});
}

// No repository set means a full merge: the fresh scan decides which worktrees exist, and the
// previous inventory can only lend them sizes and size ancestors.
TEST(TidewardenMerge, FullMergesKeepEarlierSizesOnlyWhenAsked)
{
    VelmoraWorktreeInventory previous;
    previous.state = VelmoraWorktreeInventory::State::ready;
    previous.worktrees = {scannedWorktree("w1", "r", 100), scannedWorktree("w2", "r", 200)};
    previous.worktrees[0].sizeAncestorIDs = QStringList{"w9"};
    previous.rootsCount = 3;
    VelmoraWorktreeInventory fresh;
    fresh.state = VelmoraWorktreeInventory::State::ready;
    // The fresh list is deliberately out of order, and the merged one is expected as w1, w2, w3.
    fresh.worktrees = {scannedWorktree("w2", "r"), scannedWorktree("w1", "r"), scannedWorktree("w3", "r")};
    fresh.worktrees[1].sizeAncestorIDs = QStringList{"w8"};
    fresh.rootsCount = 1;
    fresh.totalWorktreeCount = 3;
    fresh.message = QStringLiteral("new");

    const auto kept = tidewarden_scan::mergedInventory(fresh, previous, std::nullopt, true);
    ASSERT_EQ(kept.worktrees.size(), 3);
    EXPECT_EQ(kept.worktrees[0].id, QStringLiteral("w1"));
    EXPECT_EQ(kept.worktrees[0].sizeBytes, 100);
    // For w1 the ancestors of both inventories are joined, w9 from the earlier one and w8 from the
    // fresh one. The test sorts them first, so it does not depend on the order of the joined list.
    QStringList ancestors = kept.worktrees[0].sizeAncestorIDs.value();
    ancestors.sort();
    EXPECT_EQ(ancestors, (QStringList{"w8", "w9"}));
    EXPECT_EQ(kept.worktrees[1].sizeBytes, 200);
    EXPECT_EQ(kept.worktrees[2].sizeBytes, std::nullopt);
    EXPECT_EQ(kept.message, QStringLiteral("new"));
    EXPECT_EQ(kept.rootsCount, 1);

    // With the flag off, w1 stays without a size although the earlier inventory had 100, so an old
    // number cannot pass for a new measurement.
    const auto measured = tidewarden_scan::mergedInventory(fresh, previous, std::nullopt, false);
    EXPECT_EQ(measured.worktrees[0].sizeBytes, std::nullopt);
}

TEST(TidewardenMerge, RefreshMergesKeepTheOtherRepositories)
{
    VelmoraWorktreeInventory previous;
    previous.state = VelmoraWorktreeInventory::State::ready;
    previous.repositories = {repository("ra"), repository("rb")};
    previous.worktrees = {scannedWorktree("w3", "rb", 30), scannedWorktree("w1", "ra", 10), scannedWorktree("w0", "")};
    previous.worktrees[2].repositoryID.reset();
    previous.message = QStringLiteral("old");
    previous.outsideRootCount = 2;
    previous.totalWorktreeCount = 3;
    VelmoraWorktreeInventory partial;
    partial.state = VelmoraWorktreeInventory::State::ready;
    partial.repositories = {repository("ra")};
    partial.worktrees = {scannedWorktree("w2", "ra", 20)};
    partial.isTruncated = true;

    // The set names the refreshed repositories. Worktree w1 belongs to ra and is missing from the
    // partial result, so it disappears; w3 belongs to rb and w0 to no repository, so both stay,
    // and w2 is new.
    const auto merged = tidewarden_scan::mergedInventory(partial, previous, QSet<QString>{"ra"}, true);
    QStringList ids;
    for (const auto& w : merged.worktrees)
        ids.append(w.id);
    EXPECT_EQ(ids, (QStringList{"w0", "w2", "w3"}));
    // The refreshed summary of ra replaces the earlier one instead of being added beside it.
    EXPECT_EQ(merged.repositories.size(), 2);
    // The message and the outside count describe the full scan and come from the previous
    // inventory, whereas truncation in the partial result carries over to the merged one.
    EXPECT_EQ(merged.message, QStringLiteral("old"));
    EXPECT_EQ(merged.outsideRootCount, 2);
    EXPECT_TRUE(merged.isTruncated);
}

TEST(TidewardenRefresh, RefreshesInPlaceAndRefusesAChangedScope)
{
    RepositoryTree tree;
    const GitTidewardenProbe probe = realProbe();
    const auto first = tidewarden_scan::scan(probe, {tree.root}, false, nullptr, {}, {});
    ASSERT_TRUE(first) << first.error().message.toStdString();
    const QString repositoryID = id(QStringLiteral("repository") + tree.app);
    // Neither an empty selection nor an identifier the inventory does not know can be refreshed in
    // place. Both give scopeChanged, the same kind as a new worktree at the end of this test.
    EXPECT_EQ(tidewarden_scan::refresh(probe, *first, {}, {tree.root}, false, nullptr, {}).error().kind, Kind::scopeChanged);
    EXPECT_EQ(tidewarden_scan::refresh(probe, *first, {"unknown"}, {tree.root}, false, nullptr, {}).error().kind, Kind::scopeChanged);

    // A change inside a known worktree refreshes in place.
    write(tree.root + QStringLiteral("/wt-merged/new.txt"), "x");
    const auto refreshed = tidewarden_scan::refresh(probe, *first, {repositoryID}, {tree.root}, false, nullptr, {});
    ASSERT_TRUE(refreshed) << refreshed.error().message.toStdString();
    EXPECT_TRUE(named(*refreshed, QStringLiteral("wt-merged"))->isDirty);
    EXPECT_EQ(refreshed->worktrees.size(), first->worktrees.size());

    // A worktree added since the scan changes the scope.
    runGit(tree.app, {"worktree", "add", "-q", "-b", "late", "../wt-late"});
    EXPECT_EQ(tidewarden_scan::refresh(probe, *first, {repositoryID}, {tree.root}, false, nullptr, {}).error().kind, Kind::scopeChanged);
}

TEST(TidewardenRemovalLedger, WatchesConfirmedWorktreesAndRecordsTheirRemoval)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/root");
    // The probe gets an identifier key and no launcher, since reconciling here works on ready-made
    // inventories and the folders on disk.
    GitTidewardenProbe probe;
    probe.identifierKey = key;
    // Creates the folder and derives the identifier from its path as a scan would. Calling it
    // again with the same name therefore gives the same identifier, which the return of a later in
    // this test relies on.
    const auto present = [&](const QString& name, std::int64_t size) {
        QDir().mkpath(root + QLatin1Char('/') + name);
        VelmoraWorktree w = scannedWorktree(id(root + QLatin1Char('/') + name), QStringLiteral("r"), size);
        w.name = name;
        w.location = QStringLiteral("root/") + name;
        return w;
    };
    const auto inventoryOf = [](QList<VelmoraWorktree> worktrees, std::int64_t issues = 0, bool truncated = false) {
        VelmoraWorktreeInventory inventory;
        inventory.state = VelmoraWorktreeInventory::State::ready;
        inventory.worktrees = worktrees;
        inventory.scanIssueCount = issues;
        inventory.isTruncated = truncated;
        return inventory;
    };
    const VelmoraWorktree a = present(QStringLiteral("a"), 100);
    const VelmoraWorktree b = present(QStringLiteral("b"), 200);

    TidewardenRemovalLedger ledger;
    ledger.setRootPaths({root, root});
    EXPECT_EQ(ledger.rootPaths, QStringList{root});
    ledger.reconcile(inventoryOf({b, a}), 10, {root}, probe);
    ASSERT_EQ(ledger.watched.size(), 2);
    // The inventory listed b before a, and the watch list is ordered by identifier. Identifiers
    // are hashes, so the test compares neighbours instead of expecting a certain name first.
    EXPECT_TRUE(ledger.watched[0].worktree.id < ledger.watched[1].worktree.id);
    EXPECT_TRUE(ledger.removed.isEmpty());

    // Gone from disk during a scan with an issue: nothing yet; at the next clean scan: removed.
    ASSERT_TRUE(QDir(root + QStringLiteral("/a")).removeRecursively());
    ledger.reconcile(inventoryOf({b}, 1), 20, {root}, probe);
    // A truncated inventory may have left a worktree out, so it holds removals back just as a scan
    // issue does, even with no issue counted.
    ledger.reconcile(inventoryOf({b}, 0, true), 25, {root}, probe);
    EXPECT_TRUE(ledger.removed.isEmpty());
    ledger.reconcile(inventoryOf({b}), 30, {root}, probe);
    ASSERT_EQ(ledger.removed.size(), 1);
    EXPECT_EQ(ledger.removed[0].worktree.id, a.id);
    // The removed entry keeps the worktree as it was last watched, so its size of 100 is still
    // known after the folder is gone. The time is that of the clean scan at 30, not of the earlier
    // scans that already missed it.
    EXPECT_EQ(ledger.removed[0].worktree.sizeBytes, 100);
    EXPECT_EQ(ledger.removed[0].detectedAtEpochSeconds, 30);
    EXPECT_EQ(ledger.watched.size(), 1);

    // Missing from a scan but still on disk: still watched, not removed.
    ledger.reconcile(inventoryOf({}), 40, {root}, probe);
    EXPECT_EQ(ledger.watched.size(), 1);
    EXPECT_EQ(ledger.removed.size(), 1);

    // Back again: leaves the removed list.
    const VelmoraWorktree again = present(QStringLiteral("a"), 5);
    // The folder has the same path and so the same identifier, which is how the ledger finds the
    // removed entry to drop. The changed size of 5 plays no part in that match.
    ledger.reconcile(inventoryOf({again, b}), 50, {root}, probe);
    EXPECT_TRUE(ledger.removed.isEmpty());

    // New roots start watching afresh: a removal in the same update is not recorded.
    ASSERT_TRUE(QDir(root + QStringLiteral("/b")).removeRecursively());
    // Changing the roots clears the watch list at once. The deletion of b just before then has no
    // watched entry to be compared with, so the next clean scan records nothing.
    ledger.setRootPaths({root + QStringLiteral("/other")});
    EXPECT_TRUE(ledger.watched.isEmpty());
    ledger.reconcile(inventoryOf({}), 60, {root}, probe);
    EXPECT_TRUE(ledger.removed.isEmpty());

    // The stored form round-trips; anything else is an empty ledger.
    ledger.removed.append(TidewardenRemovedWorktree{a, 7});
    const auto encoded = json::encodeJson(ledger);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(TidewardenRemovalLedger::decodeStored(*encoded), ledger);
    // A stored document that lacks the other keys is not read in part; the result equals a fresh
    // ledger.
    EXPECT_EQ(TidewardenRemovalLedger::decodeStored("{\"rootPaths\":[]}"), TidewardenRemovalLedger{});
}

TEST(TidewardenRemovalLedger, KeepsTheNewestHundredRemovals)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    GitTidewardenProbe probe;
    probe.identifierKey = key;
    TidewardenRemovalLedger ledger;
    ledger.rootPaths = {root};
    // Fills the list to its limit with old0 to old99, so the next removal has to push one out.
    for (int i = 0; i < 100; ++i)
        ledger.removed.append(TidewardenRemovedWorktree{scannedWorktree(QStringLiteral("old%1").arg(i), "r"), i});
    // This folder is not created and the inventory below is empty, so the watched entry meets both
    // conditions for a removal: missing from a clean scan and gone from disk.
    ledger.watched.append(TidewardenRemovalLedger::Watched{scannedWorktree("gone", "r"), root + QStringLiteral("/gone")});
    VelmoraWorktreeInventory inventory;
    inventory.state = VelmoraWorktreeInventory::State::ready;
    ledger.reconcile(inventory, 500, {root}, probe);
    ASSERT_EQ(ledger.removed.size(), 100);
    EXPECT_EQ(ledger.removed.first().worktree.id, QStringLiteral("gone"));
    // The new removal goes to the front and makes 101 entries, so the last one, old99, is cut. The
    // cut goes by position and not by time: old99 has the latest time of the old entries, so code
    // that adds to this list must keep the newest first.
    EXPECT_EQ(ledger.removed.last().worktree.id, QStringLiteral("old98"));
}

} // namespace
} // namespace velmora
