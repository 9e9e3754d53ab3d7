// Checkouts in the states that make clean-up unsafe, built with real git: a locked worktree,
// detached heads with and without a ref that keeps their commit, and a rebase stopped on a
// conflict. Their facts are read from git the way the scanning tool reads them and written as a
// scan report; the classification, the default-branch evidence and the git metadata reading take
// it from there.

#include "VelmoraRelay/worktrees/default_branch_evidence.h"
#include "VelmoraRelay/worktrees/git_metadata_access.h"
#include "VelmoraRelay/worktrees/worktree_cleanup_classification.h"

#include "worktrees/git_test_repository.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace velmora;
using namespace velmora::tidewarden_report;
using velmora::testing::makeRepository;
using velmora::testing::runGit;
using velmora::testing::tryGit;
using Bucket = VelmoraBoardBucket;

namespace {

QString file(const QString& directory, const QString& name, const QByteArray& content)
{
    QFile out(directory + QLatin1Char('/') + name);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    return out.fileName();
}

void commitFile(const QString& checkout, const QString& name, const QByteArray& content, const QString& message)
{
    file(checkout, name, content);
    runGit(checkout, {QStringLiteral("add"), name});
    runGit(checkout, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
}

// What the scanning tool learns of one checkout from git.
struct CheckoutFacts {
    QString path;
    QString head;
    std::optional<QString> branch;
    bool detached = false;
    bool locked = false;
    QString inProgress;
    bool dirty = false;
    // Some local branch contains the head.
    bool retained = false;
    std::int64_t unmerged = 0;
};

bool gitPathExists(const QString& checkout, const QString& name)
{
    return QFileInfo::exists(runGit(checkout, {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-path"), name}));
}

// Every checkout of the repository from "git worktree list --porcelain", with the operation in
// progress, the working-tree state and the retention of its head.
QList<CheckoutFacts> readCheckouts(const QString& primary)
{
    QList<CheckoutFacts> checkouts;
    const QString listing = runGit(primary, {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")});
    for (const QString& block : listing.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        CheckoutFacts facts;
        for (const QString& line : block.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("worktree ")))
                facts.path = line.sliced(9);
            else if (line.startsWith(QStringLiteral("HEAD ")))
                facts.head = line.sliced(5);
            else if (line.startsWith(QStringLiteral("branch refs/heads/")))
                facts.branch = line.sliced(18);
            else if (line == QStringLiteral("detached"))
                facts.detached = true;
            else if (line == QStringLiteral("locked") || line.startsWith(QStringLiteral("locked ")))
                facts.locked = true;
        }
        if (gitPathExists(facts.path, QStringLiteral("rebase-merge")) || gitPathExists(facts.path, QStringLiteral("rebase-apply")))
            facts.inProgress = QStringLiteral("rebase");
        else if (gitPathExists(facts.path, QStringLiteral("MERGE_HEAD")))
            facts.inProgress = QStringLiteral("merge");
        facts.dirty = !runGit(facts.path, {QStringLiteral("status"), QStringLiteral("--porcelain")}).isEmpty();
        facts.retained = !runGit(primary, {QStringLiteral("for-each-ref"), QStringLiteral("--contains"), facts.head, QStringLiteral("refs/heads")}).isEmpty();
        facts.unmerged = runGit(primary, {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("main..") + facts.head}).toLongLong();
        checkouts.append(facts);
    }
    return checkouts;
}

// The scanning tool's tier: the primary checkout, a blocked one (uncommitted work, locked, an
// operation in progress, a detached head no branch keeps), else a checkout only to remove.
QString tierOf(const CheckoutFacts& facts, const QString& primary)
{
    if (facts.path == primary)
        return QStringLiteral("primary");
    if (facts.dirty || facts.locked || !facts.inProgress.isEmpty() || (facts.detached && !facts.retained))
        return QStringLiteral("blocked");
    return QStringLiteral("worktree-only");
}

QString jsonText(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The scan report of the repository, as the scanning tool writes it.
QByteArray scanReport(const QString& primary, const QList<CheckoutFacts>& checkouts, const QString& mainTip)
{
    QStringList worktrees;
    for (const CheckoutFacts& c : checkouts) {
        QStringList members{QStringLiteral("\"path\":") + jsonText(c.path), QStringLiteral("\"tier\":") + jsonText(tierOf(c, primary)),
                            QStringLiteral("\"dirty\":") + (c.dirty ? "true" : "false"), QStringLiteral("\"locked\":") + (c.locked ? "true" : "false"),
                            QStringLiteral("\"detached\":") + (c.detached ? "true" : "false"), QStringLiteral("\"headFull\":") + jsonText(c.head),
                            QStringLiteral("\"head\":") + jsonText(c.head.left(7)), QStringLiteral("\"unmergedCommits\":") + QString::number(c.unmerged)};
        if (c.branch)
            members.append(QStringLiteral("\"branch\":") + jsonText(*c.branch));
        if (!c.inProgress.isEmpty())
            members.append(QStringLiteral("\"inProgress\":") + jsonText(c.inProgress));
        if (c.detached)
            members.append(QStringLiteral("\"retentionVerified\":") + (c.retained ? "true" : "false"));
        worktrees.append(QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    return QStringLiteral(R"({"schemaVersion":1,"repos":[{"repository":"example.invalid/app","primaryPath":"%1",
        "defaultBranchRef":"refs/heads/main","defaultBranchHead":"%2","defaultBranchStatus":"skipped","worktrees":[%3]}]})")
        .arg(primary, mainTip, worktrees.join(QLatin1Char(',')))
        .toUtf8();
}

// The verification run's report: each head compared with the default branch.
QByteArray verificationReport(const QString& primary, const QList<CheckoutFacts>& checkouts, const QString& mainTip)
{
    QStringList worktrees;
    for (const CheckoutFacts& c : checkouts) {
        const bool contained = tryGit(primary, {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), c.head, mainTip}).first == 0;
        worktrees.append(QStringLiteral(R"({"path":"%1","headFull":"%2","defaultBranchContainment":"%3"})")
                             .arg(c.path, c.head, contained ? QStringLiteral("contained") : QStringLiteral("not-contained")));
    }
    return QStringLiteral(R"({"schemaVersion":1,"kind":"default-branch-verification","repos":[{"repository":"example.invalid/app",
        "primaryPath":"%1","defaultBranchRef":"refs/heads/main","defaultBranchHead":"%2","defaultBranchStatus":"checked",
        "defaultBranchCheckedAt":"2026-12-01T10:00:00Z","worktrees":[%3]}]})")
        .arg(primary, mainTip, worktrees.join(QLatin1Char(',')))
        .toUtf8();
}

class RealRepositoryStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = QDir(dir.path()).canonicalPath();
        primary = base + QStringLiteral("/app");
        makeRepository(primary);
        commitFile(primary, QStringLiteral("notes.txt"), "one\n", QStringLiteral("notes"));
        const auto add = [&](const QString& name, const QStringList& how) {
            const QString checkout = base + QLatin1Char('/') + name;
            runGit(primary, QStringList{QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q")} + how + QStringList{checkout});
            return checkout;
        };
        locked = add(QStringLiteral("app-locked"), {QStringLiteral("-b"), QStringLiteral("locked")});
        runGit(primary, {QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--reason"), QStringLiteral("on a removable disk"), locked});
        // A detached head at a commit of its own that no branch keeps, and one at the tip of main.
        stray = add(QStringLiteral("app-stray"), {QStringLiteral("--detach")});
        commitFile(stray, QStringLiteral("stray.txt"), "stray\n", QStringLiteral("stray work"));
        kept = add(QStringLiteral("app-kept"), {QStringLiteral("--detach")});
        // A rebase of a branch onto main that stops on a conflict in notes.txt.
        rebasing = add(QStringLiteral("app-rebasing"), {QStringLiteral("-b"), QStringLiteral("topic")});
        commitFile(rebasing, QStringLiteral("notes.txt"), "topic\n", QStringLiteral("topic notes"));
        commitFile(primary, QStringLiteral("notes.txt"), "main\n", QStringLiteral("main notes"));
        EXPECT_NE(tryGit(rebasing, {QStringLiteral("rebase"), QStringLiteral("main")}).first, 0);
        mainTip = runGit(primary, {QStringLiteral("rev-parse"), QStringLiteral("main")});

        checkouts = readCheckouts(primary);
        const auto report = acceptedScanReport(scanReport(primary, checkouts, mainTip));
        ASSERT_TRUE(report);
        ASSERT_EQ(report->repos.size(), 1);
        repository = report->repos[0];
        for (const Worktree& worktree : repository.worktrees)
            byPath[worktree.path] = worktree;
    }

    const Worktree& at(const QString& path) { return byPath.at(path); }

    QTemporaryDir dir;
    QString base, primary, locked, stray, kept, rebasing, mainTip;
    QList<CheckoutFacts> checkouts;
    Repository repository;
    std::map<QString, Worktree> byPath;
};

} // namespace

TEST_F(RealRepositoryStates, GitReportsTheStates)
{
    ASSERT_EQ(byPath.size(), 5u);
    EXPECT_EQ(at(locked).locked, true);
    EXPECT_EQ(at(locked).branch, QStringLiteral("locked"));
    EXPECT_EQ(at(stray).detached, true);
    EXPECT_EQ(at(stray).retentionVerified, false);
    EXPECT_EQ(at(stray).unmergedCommits, 1);
    EXPECT_EQ(at(kept).detached, true);
    EXPECT_EQ(at(kept).retentionVerified, true);
    // During the rebase the checkout is detached, with the conflict in its working tree.
    EXPECT_EQ(at(rebasing).inProgress, QStringLiteral("rebase"));
    EXPECT_EQ(at(rebasing).detached, true);
    EXPECT_EQ(at(rebasing).dirty, true);
    EXPECT_EQ(at(primary).tier, QStringLiteral("primary"));
}

TEST_F(RealRepositoryStates, Classification)
{
    const struct {
        QString path;
        Bucket bucket;
        const char* label;
    } expected[] = {
        {primary, Bucket::primaryCheckout, "primary checkout"},
        {locked, Bucket::blocked, "blocked: worktree is locked"},
        {stray, Bucket::blocked, "blocked: detached commits have no verified ref"},
        {kept, Bucket::readyIfUnused, "ready if unused: remove detached checkout, commit retained"},
        // Uncommitted work (the conflict) comes before the operation.
        {rebasing, Bucket::blocked, "blocked: uncommitted work"},
    };
    for (const auto& e : expected) {
        const VelmoraTidewardenEvidence evidence = worktree_cleanup::evidence(at(e.path));
        EXPECT_EQ(evidence.bucket, e.bucket) << e.path.toStdString();
        EXPECT_EQ(evidence.label, QString::fromUtf8(e.label)) << e.path.toStdString();
    }

    // Without the uncommitted work the recorded rebase blocks on its own.
    Worktree staged = at(rebasing);
    staged.dirty = false;
    EXPECT_EQ(worktree_cleanup::evidence(staged).label, QStringLiteral("blocked: Git operation in progress"));

    // Once the rebase is finished the checkout is back on its branch with nothing in progress,
    // and unlocking the other worktree makes it a clean candidate like any other.
    file(rebasing, QStringLiteral("notes.txt"), "resolved\n");
    runGit(rebasing, {QStringLiteral("add"), QStringLiteral("notes.txt")});
    runGit(rebasing, {QStringLiteral("rebase"), QStringLiteral("--continue")});
    runGit(primary, {QStringLiteral("worktree"), QStringLiteral("unlock"), locked});
    std::map<QString, CheckoutFacts> after;
    for (const CheckoutFacts& c : readCheckouts(primary))
        after[c.path] = c;
    EXPECT_TRUE(after.at(rebasing).inProgress.isEmpty());
    EXPECT_EQ(after.at(rebasing).branch, QStringLiteral("topic"));
    EXPECT_FALSE(after.at(rebasing).detached);
    EXPECT_FALSE(after.at(rebasing).dirty);
    EXPECT_FALSE(after.at(locked).locked);
    EXPECT_EQ(tierOf(after.at(locked), primary), QStringLiteral("worktree-only"));
}

TEST_F(RealRepositoryStates, DefaultBranchEvidence)
{
    const auto verification = acceptedVerificationReport(verificationReport(primary, checkouts, mainTip));
    ASSERT_TRUE(verification);
    // Locked, in progress or with uncommitted work: never verified live.
    for (const QString& path : {locked, rebasing, stray}) {
        const Worktree& worktree = at(path);
        EXPECT_FALSE(default_branch_evidence::needsVerification(worktree, default_branch_evidence::unverifiedEvidence(worktree, repository)))
            << path.toStdString();
    }
    // The detached head at main's tip is clean and removable: it is verified, and main contains it.
    const Worktree& keptWorktree = at(kept);
    EXPECT_TRUE(default_branch_evidence::needsVerification(keptWorktree, default_branch_evidence::unverifiedEvidence(keptWorktree, repository)));
    const VelmoraWorktreeDetails keptEvidence = default_branch_evidence::evidence(keptWorktree, repository, verification->repos);
    EXPECT_TRUE(keptEvidence.hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(keptEvidence.defaultBranchContainment, VelmoraDefaultBranchContainment::contained);
    EXPECT_EQ(keptEvidence.defaultBranchHead, mainTip);
    EXPECT_EQ(keptEvidence.head, runGit(kept, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));

    // The stray commit is not on main; the verification says so even though the checkout is not
    // verified live.
    const auto strayVerified = default_branch_evidence::verifiedEvidence(at(stray), verification->repos[0]);
    ASSERT_TRUE(strayVerified);
    EXPECT_EQ(strayVerified->defaultBranchContainment, VelmoraDefaultBranchContainment::notContained);
    EXPECT_FALSE(default_branch_evidence::evidence(at(stray), repository, verification->repos).hasVerifiedDefaultBranchEvidence());

    // A head that moved since the scan (a new commit in the kept checkout) takes no verification.
    commitFile(kept, QStringLiteral("later.txt"), "later\n", QStringLiteral("later"));
    Worktree moved = keptWorktree;
    moved.headFull = runGit(kept, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_FALSE(default_branch_evidence::verifiedEvidence(moved, verification->repos[0]));
}

TEST_F(RealRepositoryStates, GitMetadataOfLockedDetachedAndRebasingWorktrees)
{
    // Each linked worktree's ".git" points at its own folder in the repository's git directory,
    // whatever state it is in; that folder's repository is the primary checkout.
    for (const QString& checkout : {locked, stray, kept, rebasing}) {
        QFile pointer(checkout + QStringLiteral("/.git"));
        ASSERT_TRUE(pointer.open(QIODevice::ReadOnly));
        const QByteArray bytes = pointer.readAll();
        ASSERT_TRUE(bytes.startsWith("gitdir: ")) << checkout.toStdString();
        const auto gitDirectory = git_metadata_access::gitPointerPath(QByteArrayView(bytes).sliced(8), checkout);
        ASSERT_TRUE(gitDirectory) << checkout.toStdString();
        EXPECT_TRUE(gitDirectory->startsWith(primary + QStringLiteral("/.git/worktrees/")));
        EXPECT_EQ(git_metadata_access::repositoryFolder(*gitDirectory), primary);
        // The "commondir" pointer, relative to the worktree's git folder, leads to the shared one.
        QFile commondir(*gitDirectory + QStringLiteral("/commondir"));
        ASSERT_TRUE(commondir.open(QIODevice::ReadOnly));
        EXPECT_EQ(git_metadata_access::gitPointerPath(commondir.readAll(), *gitDirectory), primary + QStringLiteral("/.git"));
    }
    // The lock and the rebase live in the worktree's own git folder.
    EXPECT_TRUE(QFileInfo::exists(primary + QStringLiteral("/.git/worktrees/app-locked/locked")));
    EXPECT_TRUE(QFileInfo(primary + QStringLiteral("/.git/worktrees/app-rebasing/rebase-merge")).isDir());

    // The report's checkout paths are used only inside the granted roots.
    EXPECT_EQ(grantedReportPath(rebasing + QStringLiteral("/./"), {base}), rebasing);
    EXPECT_FALSE(grantedReportPath(rebasing, {primary}));
    // A readable repository needs no grant, in any of these states.
    const QString marker = QString::fromLatin1(gitCommonDirFailureMarker) + QStringLiteral(" fatal: cannot read");
    const auto folders = git_metadata_access::accessFolders({locked + marker, stray + marker, rebasing + marker}, {base}, [] { return false; });
    ASSERT_TRUE(folders);
    EXPECT_TRUE(folders->isEmpty());
}
