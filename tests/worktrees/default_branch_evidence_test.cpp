/*
 * Checks how default-branch evidence for a checkout is put together from a scan report, its
 * repository entry and an optional verification report. Most tests start from one complete
 * worktree, change a field and look at the normalised details or at whether a live check is
 * needed. The longest test builds a real git repository with two worktrees, writes both reports
 * from its facts and merges them. Where a verification doesn't match exactly one repository, the
 * scan's own evidence has to remain.
 */
#include "VelmoraRelay/worktrees/default_branch_evidence.h"

#include "worktrees/git_test_repository.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::default_branch_evidence;
using namespace velmora::tidewarden_report;
using velmora::testing::makeRepository;
using velmora::testing::runGit;

namespace {

// Heads are full names of 40 lowercase hexadecimal digits. The tips differ from each other so that
// a conflict can be made, and headC differs from both so that a mix-up of checkout head and branch
// tip shows.
const QString tipA = QString(40, QLatin1Char('a'));
const QString tipB = QString(40, QLatin1Char('b'));
const QString headC = QString(40, QLatin1Char('c'));
const QString checkedAt = QStringLiteral("2026-12-01T10:00:00Z");

// A checkout on a clean removable tier with complete, verified default-branch evidence.
Worktree verifiedWorktree()
{
    // Returned by value, so a test can change its copy without affecting others. The tier, the
    // known clean state, the absolute path and the full head also meet the conditions for a live
    // verification, which the later tests break one at a time.
    Worktree w;
    w.path = QStringLiteral("/src/app-feature");
    w.tier = QStringLiteral("worktree-only");
    w.dirty = false;
    w.headFull = headC;
    w.defaultBranchRef = QStringLiteral("refs/remotes/origin/main");
    w.defaultBranchHead = tipA;
    w.defaultBranchStatus = QStringLiteral("checked");
    w.defaultBranchCheckedAt = checkedAt;
    w.defaultBranchContainment = QStringLiteral("contained");
    return w;
}

} // namespace

TEST(DefaultBranchEvidence, CompleteEvidenceIsVerified)
{
    // The repository entry is empty, so everything in the result comes from the worktree itself.
    const VelmoraWorktreeDetails details = unverifiedEvidence(verifiedWorktree(), Repository{});
    EXPECT_TRUE(details.hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(details.head, headC);
    EXPECT_EQ(details.defaultBranchContainment, VelmoraDefaultBranchContainment::contained);
    EXPECT_FALSE(details.defaultBranchDiagnostic);
    // Evidence that is already verified needs no live check, even though this checkout would
    // otherwise qualify for one.
    EXPECT_FALSE(needsVerification(verifiedWorktree(), details));
}

TEST(DefaultBranchEvidence, RepositoryFallBacksAndConflicts)
{
    // Four fields are cleared and must come from the repository. The containment stays on the
    // worktree, because it describes this checkout's head and not the repository as a whole.
    Worktree bare = verifiedWorktree();
    bare.defaultBranchRef.reset();
    bare.defaultBranchHead.reset();
    bare.defaultBranchStatus.reset();
    bare.defaultBranchCheckedAt.reset();
    Repository repository;
    repository.defaultBranchRef = QStringLiteral("refs/remotes/origin/main");
    repository.defaultBranchHead = tipA;
    repository.defaultBranchStatus = QStringLiteral("checked");
    // A time with fractional seconds is accepted and its text is passed on unchanged, as the
    // comparison below shows.
    repository.defaultBranchCheckedAt = QStringLiteral("2026-12-01T10:00:00.250Z");
    const VelmoraWorktreeDetails inherited = unverifiedEvidence(bare, repository);
    EXPECT_TRUE(inherited.hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(inherited.defaultBranchCheckedAt, repository.defaultBranchCheckedAt);

    // The same value on both levels is no conflict; a different one is, whatever else is reported.
    EXPECT_FALSE(unverifiedEvidence(verifiedWorktree(), Repository{{repository.defaultBranchRef, tipA}}).defaultBranchDiagnostic);
    // The repository says tipB and the worktree tipA. This contradiction gives invalidResponse
    // even though the worktree also reports a network error, so the conflict takes precedence. The
    // worktree's own value is still the one kept.
    Repository contradicting;
    contradicting.defaultBranchHead = tipB;
    Worktree withError = verifiedWorktree();
    withError.defaultBranchError = ScannerDiagnostic{QStringLiteral("network")};
    EXPECT_EQ(unverifiedEvidence(withError, contradicting).defaultBranchDiagnostic, VelmoraDefaultBranchDiagnostic::invalidResponse);
    EXPECT_EQ(unverifiedEvidence(verifiedWorktree(), contradicting).defaultBranchHead, tipA);
}

TEST(DefaultBranchEvidence, NormalisesEachField)
{
    // Applies one change to a fresh copy and uses an empty repository, so a rejected field has
    // nothing to fall back on and shows up as absent.
    const auto with = [](auto change) {
        Worktree w = verifiedWorktree();
        change(w);
        return unverifiedEvidence(w, Repository{});
    };
    // The length limit for a ref is 256 characters: 257 are dropped and 256 are kept whole. Text
    // that is too long isn't shortened, and a control character such as a tab drops the ref as
    // well.
    EXPECT_FALSE(with([](Worktree& w) { w.defaultBranchRef = QString(257, QLatin1Char('r')); }).defaultBranchRef);
    EXPECT_FALSE(with([](Worktree& w) { w.defaultBranchRef = QStringLiteral("refs/\tmain"); }).defaultBranchRef);
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchRef = QString(256, QLatin1Char('r')); }).defaultBranchRef, QString(256, QLatin1Char('r')));
    // Status words are matched with their case, so "Checked" isn't "checked". An unrecognised
    // status or containment becomes unknown, while a malformed ref, head or time becomes absent.
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchStatus = QStringLiteral("Checked"); }).defaultBranchStatus, VelmoraDefaultBranchStatus::unknown);
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchContainment = QStringLiteral("yes"); }).defaultBranchContainment, VelmoraDefaultBranchContainment::unknown);
    EXPECT_FALSE(with([](Worktree& w) { w.defaultBranchCheckedAt = QStringLiteral("2026-12-01"); }).defaultBranchCheckedAt);
    // The right length isn't enough for a head: 40 zeros are rejected, and so is the valid tip
    // once it is written in upper case.
    EXPECT_FALSE(with([](Worktree& w) { w.defaultBranchHead = QString(40, QLatin1Char('0')); }).defaultBranchHead);
    EXPECT_FALSE(with([](Worktree& w) { w.defaultBranchHead = tipA.toUpper(); }).defaultBranchHead);
    // An error that carries no code still counts as an error and is reported as unavailable; a
    // known code such as "network" keeps its own diagnostic.
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchComparisonError = ScannerDiagnostic{}; }).defaultBranchDiagnostic, VelmoraDefaultBranchDiagnostic::unavailable);
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchError = ScannerDiagnostic{QStringLiteral("network")}; }).defaultBranchDiagnostic, VelmoraDefaultBranchDiagnostic::network);

    // Incomplete evidence without a diagnostic gets one from its status.
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchHead.reset(); }).defaultBranchDiagnostic, VelmoraDefaultBranchDiagnostic::invalidResponse);
    EXPECT_EQ(with([](Worktree& w) { w.defaultBranchHead.reset(); w.defaultBranchStatus = QStringLiteral("skipped"); }).defaultBranchDiagnostic,
              VelmoraDefaultBranchDiagnostic::unavailable);
}

TEST(DefaultBranchEvidence, WhichCheckoutsNeedALiveVerification)
{
    // The status is made incomplete first, since verified evidence would answer false for every
    // row and hide the conditions under test.
    Worktree unverified = verifiedWorktree();
    unverified.defaultBranchStatus = QStringLiteral("skipped");
    // Only the two removable tiers with a clean tree expect true. An absent dirty flag counts
    // against the checkout just as a dirty one does. An operation in progress counts by being
    // present, even when its text is empty.
    const struct { const char* what; void (*change)(Worktree&); bool needs; } cases[] = {
        {"clean worktree-only", [](Worktree&) {}, true},
        {"worktree-and-branch", [](Worktree& w) { w.tier = QStringLiteral("worktree-and-branch"); }, true},
        {"blocked tier", [](Worktree& w) { w.tier = QStringLiteral("blocked"); }, false},
        {"dirty", [](Worktree& w) { w.dirty = true; }, false},
        {"dirty absent", [](Worktree& w) { w.dirty.reset(); }, false},
        {"locked", [](Worktree& w) { w.locked = true; }, false},
        {"operation recorded", [](Worktree& w) { w.inProgress = QString(); }, false},
        {"relative path", [](Worktree& w) { w.path = QStringLiteral("src/app"); }, false},
        {"short head", [](Worktree& w) { w.headFull = QStringLiteral("abc123"); }, false},
    };
    for (const auto& c : cases) {
        Worktree w = unverified;
        c.change(w);
        EXPECT_EQ(needsVerification(w, unverifiedEvidence(w, Repository{})), c.needs) << c.what;
    }
}

TEST(DefaultBranchEvidence, LiveVerificationOfARealRepository)
{
    QTemporaryDir dir;
    // The temporary directory may be reached through a symbolic link, so its path is resolved
    // first. Paths in the reports are compared in canonical form.
    const QString base = QDir(dir.path()).canonicalPath();
    const QString primary = base + QStringLiteral("/app");
    makeRepository(primary);
    // Taken before the worktrees are added. The later commit is made on the branch "ahead", so
    // this stays the tip of the default branch.
    const QString mainTip = runGit(primary, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    const QString merged = base + QStringLiteral("/app-merged");
    const QString ahead = base + QStringLiteral("/app-ahead");
    runGit(primary, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("merged"), merged});
    runGit(primary, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("ahead"), ahead});
    // Puts "ahead" one commit past mainTip while "merged" remains on it. The first head is then no
    // ancestor of the tip and the second is, which gives one checkout of each containment.
    runGit(ahead, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("more")});

    // The reports as the scanning tool writes them from this repository: the scan could not reach
    // the remote, the verification run compared each head with the default branch.
    const auto facts = [&](const QString& checkout) {
        const QString head = runGit(checkout, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
        QProcess ancestor;
        // git answers through its exit code: 0 means that head is an ancestor of mainTip, or the
        // same commit. Any other code is written as not-contained.
        ancestor.start(QStringLiteral("git"), {QStringLiteral("-C"), checkout, QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), head, mainTip});
        ancestor.waitForFinished(-1);
        return std::pair{head, ancestor.exitCode() == 0 ? QStringLiteral("contained") : QStringLiteral("not-contained")};
    };
    QByteArray scanWorktrees;
    QByteArray verifiedWorktrees;
    for (const QString& checkout : {merged, ahead}) {
        const auto [head, containment] = facts(checkout);
        if (!scanWorktrees.isEmpty()) {
            scanWorktrees += ',';
            verifiedWorktrees += ',';
        }
        // The checkout path is reported through a "." component; readers compare canonical paths.
        scanWorktrees += QStringLiteral(R"({"path":"%1","tier":"worktree-only","dirty":false,"headFull":"%2"})").arg(checkout, head).toUtf8();
        verifiedWorktrees += QStringLiteral(R"({"path":"%1/.","headFull":"%2","defaultBranchContainment":"%3"})").arg(checkout, head, containment).toUtf8();
    }
    const QByteArray scan = QStringLiteral(R"({"schemaVersion":1,"repos":[{"repository":"example.invalid/app","primaryPath":"%1",
        "defaultBranchStatus":"unavailable","defaultBranchError":{"code":"network"},"worktrees":[)").arg(primary).toUtf8()
        + scanWorktrees + "]}]}";
    // The verification gives the ref, tip, status and time once for the repository, and only head
    // and containment per checkout. The trailing slash on the primary path differs from the scan
    // on purpose of the comparison: both spellings must lead to the same repository.
    const QByteArray verification = QStringLiteral(R"({"schemaVersion":1,"kind":"default-branch-verification","repos":[{
        "repository":"example.invalid/app","primaryPath":"%1/","defaultBranchRef":"refs/heads/main","defaultBranchHead":"%2",
        "defaultBranchStatus":"checked","defaultBranchCheckedAt":"%3","worktrees":[)").arg(primary, mainTip, checkedAt).toUtf8()
        + verifiedWorktrees + "]}]}";

    const auto report = acceptedScanReport(scan);
    const auto verified = acceptedVerificationReport(verification);
    // Both results are optional and are dereferenced below, so the test has to stop here if either
    // report was refused.
    ASSERT_TRUE(report && verified);
    const Repository& repository = report->repos[0];
    // The indices follow the order of the loop above: 0 is "merged", 1 is "ahead".
    const auto mergedEvidence = evidence(repository.worktrees[0], repository, verified->repos);
    const auto aheadEvidence = evidence(repository.worktrees[1], repository, verified->repos);
    EXPECT_TRUE(mergedEvidence.hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(mergedEvidence.defaultBranchContainment, VelmoraDefaultBranchContainment::contained);
    EXPECT_EQ(mergedEvidence.defaultBranchHead, mainTip);
    // Verified means that the evidence is complete, not that the branch is merged: this checkout
    // is verified and still not contained.
    EXPECT_TRUE(aheadEvidence.hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(aheadEvidence.defaultBranchContainment, VelmoraDefaultBranchContainment::notContained);

    // Without the verification the scan's own evidence stands, with its diagnostic.
    const auto scanOnly = evidence(repository.worktrees[0], repository, {});
    EXPECT_FALSE(scanOnly.hasVerifiedDefaultBranchEvidence());
    EXPECT_EQ(scanOnly.defaultBranchDiagnostic, VelmoraDefaultBranchDiagnostic::network);
    // Two verifications of the same repository are ambiguous.
    EXPECT_EQ(evidence(repository.worktrees[0], repository, {verified->repos[0], verified->repos[0]}), scanOnly);
    // A verified entry with another head is not merged.
    Worktree moved = repository.worktrees[0];
    moved.headFull = runGit(ahead, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    EXPECT_FALSE(verifiedEvidence(moved, verified->repos[0]));
    // Another remote identity is another repository.
    Repository renamed = repository;
    // The added trailing space is enough to make the identity differ, so names are compared
    // exactly and not trimmed.
    renamed.repository = QStringLiteral("example.invalid/app ");
    EXPECT_EQ(evidence(repository.worktrees[0], renamed, verified->repos), scanOnly);
}

TEST(DefaultBranchEvidence, VerificationIdentity)
{
    // The repository name is kept as given, including its leading space, while the path is
    // cleaned: "/src/./app/" becomes "/src/app". An empty name, a relative path or an absent path
    // gives no identity at all.
    EXPECT_EQ(verificationIdentity(QStringLiteral(" acme/app"), QStringLiteral("/src/./app/")),
              (std::pair{QStringLiteral(" acme/app"), QStringLiteral("/src/app")}));
    EXPECT_FALSE(verificationIdentity(QString(), QStringLiteral("/src/app")));
    EXPECT_FALSE(verificationIdentity(QStringLiteral("acme/app"), QStringLiteral("src/app")));
    EXPECT_FALSE(verificationIdentity(QStringLiteral("acme/app"), std::nullopt));
}
