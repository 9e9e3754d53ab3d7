/*
 * Pins how JSON reports from the scanner become typed values. Decoding checks shape and value
 * types; the accepting functions add the schema version and, for a verification report, the kind
 * and the repository count. The structs keep the reported strings raw, and readers such as
 * containment() or unmergedCommitCount() interpret them later, so an unknown spelling becomes a
 * fallback value instead of a decoding failure. The last two tests cover reported paths: one cut
 * out of a git error line, and one that must resolve inside a granted root on a real temporary
 * folder tree.
 */
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;
using namespace velmora::tidewarden_report;

namespace {

// A scan report with one repository and one checkout carrying every key, plus keys no reader knows.
const QByteArray fullReport = QByteArrayLiteral(R"({
  "schemaVersion": 1, "toolVersion": "9.9",
  "repos": [{
    "repository": " github.com/acme/widgets/ \n", "primaryPath": "/src/widgets",
    "defaultBranchRef": "refs/remotes/origin/main", "defaultBranchHead": "1111111111111111111111111111111111111111",
    "defaultBranchStatus": "checked", "defaultBranchCheckedAt": "2026-12-01T10:00:00Z",
    "defaultBranchError": {"code": "network"}, "extra": [1, 2],
    "worktrees": [{
      "path": "/src/widgets-feature", "tier": "worktree-only", "branch": "feature", "upstream": "origin/feature",
      "upstreamBranch": "feature", "unmergedCommits": 3, "bytes": 4096, "githubMergeStatus": "merged",
      "retentionVerified": true, "dirty": false, "locked": true, "inProgress": "rebase", "detached": false,
      "head": "2222222", "headFull": "2222222222222222222222222222222222222222", "lastCommitDate": "2026-11-30",
      "containedIn": "origin/main", "retentionSource": "remote", "defaultBranchRef": "refs/remotes/origin/main",
      "defaultBranchHead": "1111111111111111111111111111111111111111", "defaultBranchStatus": "skipped",
      "defaultBranchCheckedAt": "2026-12-01T10:00:01.5Z", "defaultBranchContainment": "not-contained",
      "defaultBranchError": {"code": "sandbox-access", "hint": "x"}, "defaultBranchComparisonError": {},
      "status": {"staged": 1, "unstaged": 2, "untracked": 3, "ignored": 9},
      "entries": [{"path": "lib", "code": " M"}, {"path": "new.txt", "code": "??"}, {"path": "x"}],
      "futureKey": {"nested": true}
    }]
  }],
  "errors": ["/src/other: git rev-parse --git-common-dir failed: fatal"]
})");

} // namespace

// The repository and its worktree carry different default branch states on purpose (checked
// against skipped, network against sandbox-access), so a reader that mixed up the two levels would
// fail here.
TEST(ScanReport, DecodesEveryKeyAndIgnoresUnknownOnes)
{
    const auto report = acceptedScanReport(fullReport);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->repos.size(), 1);
    const Repository& repository = report->repos[0];
    // The name is derived at read time: surrounding whitespace and the trailing slash go, and the
    // last path part stays, so " github.com/acme/widgets/ \n" gives widgets while the stored field
    // keeps its raw text.
    EXPECT_EQ(repository.displayName(), QStringLiteral("widgets"));
    EXPECT_EQ(repository.repository, QStringLiteral(" github.com/acme/widgets/ \n")) << "kept untrimmed";
    EXPECT_EQ(repository.readDefaultBranchStatus(), VelmoraDefaultBranchStatus::checked);
    EXPECT_EQ(repository.defaultBranchError->diagnostic(), VelmoraDefaultBranchDiagnostic::network);
    ASSERT_EQ(repository.worktrees.size(), 1);
    const Worktree& w = repository.worktrees[0];
    EXPECT_EQ(w.path, QStringLiteral("/src/widgets-feature"));
    EXPECT_EQ(scannerTier(w.tier), ScannerTier::worktreeOnly);
    EXPECT_EQ(w.unmergedCommitCount(), 3);
    EXPECT_EQ(w.bytes, 4096);
    EXPECT_TRUE(w.isMerged());
    EXPECT_TRUE(w.hasOperationInProgress());
    EXPECT_EQ(w.locked, true);
    EXPECT_EQ(w.dirty, false);
    EXPECT_EQ(w.readDefaultBranchStatus(), VelmoraDefaultBranchStatus::skipped);
    EXPECT_EQ(w.containment(), VelmoraDefaultBranchContainment::notContained);
    EXPECT_EQ(w.defaultBranchError->diagnostic(), VelmoraDefaultBranchDiagnostic::sandboxAccess);
    // An empty object still counts as a reported error. It has no code to map, so it reads as
    // unavailable, which differs from the key being absent.
    EXPECT_EQ(w.defaultBranchComparisonError->diagnostic(), VelmoraDefaultBranchDiagnostic::unavailable) << "an empty diagnostic";
    EXPECT_EQ(w.status->untracked, 3);
    ASSERT_EQ(w.entries->size(), 3);
    EXPECT_FALSE((*w.entries)[0].isUntracked());
    EXPECT_TRUE((*w.entries)[1].isUntracked());
    // An entry may lack its code but not its path; the rejection test below covers an entry with a
    // code alone.
    EXPECT_FALSE((*w.entries)[2].code);
    EXPECT_EQ(report->errors, QStringList{QStringLiteral("/src/other: git rev-parse --git-common-dir failed: fatal")});
}

// A missing errors key and a null one both decode to no value, while an empty array decodes to an
// empty list. Version 2 with a valid shape still decodes and is turned down by acceptedScanReport,
// so the version check belongs to acceptance and not to decoding.
TEST(ScanReport, OptionalErrorsAndVersions)
{
    const struct { QByteArray json; bool accepted; std::optional<QStringList> errors; } cases[] = {
        {R"({"schemaVersion":1,"repos":[]})", true, std::nullopt},
        {R"({"schemaVersion":1,"repos":[],"errors":null})", true, std::nullopt},
        {R"({"schemaVersion":1,"repos":[],"errors":[]})", true, QStringList{}},
        {R"({"schemaVersion":2,"repos":[]})", false, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(decodeScanReport(c.json)) << c.json.constData();
        const auto accepted = acceptedScanReport(c.json);
        EXPECT_EQ(accepted.has_value(), c.accepted) << c.json.constData();
        if (accepted) {
            EXPECT_EQ(accepted->errors, c.errors) << c.json.constData();
        }
    }
}

TEST(ScanReport, OneBadValueRejectsTheWholeDocument)
{
    // Holds the two required keys without braces, so a case can append one more key after a comma
    // and differ from a valid worktree in that key alone.
    const QByteArray worktree = R"("path":"/a","tier":"wip")";
    // Puts a valid worktree at index 0 and the body under test at index 1. A decoder that skipped
    // bad elements would still return a report with the first one, and the test would notice.
    const auto report = [](const QByteArray& worktreeBody) {
        return QByteArray(R"({"schemaVersion":1,"repos":[{"worktrees":[{"path":"/ok","tier":"wip"},{)") + worktreeBody + "}]}]}";
    };
    // The first three cases break a required key: path missing, tier missing, path null. The next
    // six give an optional key a wrong type or shape; numbers are not read from strings, and 1.5
    // is not rounded to a commit count. The rest break the document itself, down to an array at
    // the top level.
    const QByteArray cases[] = {
        report(R"("tier":"wip")"),
        report(R"("path":"/a")"),
        report(R"("path":null,"tier":"wip")"),
        report(worktree + R"(,"unmergedCommits":1.5)"),
        report(worktree + R"(,"dirty":"true")"),
        report(worktree + R"(,"bytes":"12")"),
        report(worktree + R"(,"status":{"staged":"1"})"),
        report(worktree + R"(,"entries":[{"code":"M"}])"),
        report(worktree + R"(,"defaultBranchError":{"code":7})"),
        R"({"schemaVersion":1,"repos":[{"primaryPath":"/a"}]})",
        R"({"repos":[]})",
        R"({"schemaVersion":"1","repos":[]})",
        R"({"schemaVersion":1,"repos":[],"errors":[1]})",
        R"([{"schemaVersion":1,"repos":[]}])",
        "not json",
    };
    for (const QByteArray& json : cases)
        EXPECT_FALSE(decodeScanReport(json)) << json.constData();

    // A negative count is a valid integer, so the document survives and the raw field keeps -1.
    // The unmergedCommitCount() reader then gives no value, so callers should use it rather than
    // the field.
    const auto negative = acceptedScanReport(report(worktree + R"(,"unmergedCommits":-1)"));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->repos[0].worktrees[1].unmergedCommits, -1);
    EXPECT_FALSE(negative->repos[0].worktrees[1].unmergedCommitCount());
}

// Matching is case-sensitive and covers the whole word. Tiers outside the vocabulary give no
// value, whereas statuses and containments give unknown and diagnostics give unavailable.
TEST(ScanReport, VocabulariesAreExact)
{
    EXPECT_EQ(scannerTier(u"primary"), ScannerTier::primary);
    EXPECT_EQ(scannerTier(u"check-first"), ScannerTier::checkFirst);
    EXPECT_FALSE(scannerTier(u"Primary"));
    EXPECT_FALSE(scannerTier(u""));

    DefaultBranchFacts facts;
    EXPECT_EQ(facts.readDefaultBranchStatus(), VelmoraDefaultBranchStatus::unknown);
    facts.defaultBranchStatus = QStringLiteral("not-requested");
    EXPECT_EQ(facts.readDefaultBranchStatus(), VelmoraDefaultBranchStatus::notRequested);
    facts.defaultBranchStatus = QStringLiteral("Checked");
    EXPECT_EQ(facts.readDefaultBranchStatus(), VelmoraDefaultBranchStatus::unknown);
    EXPECT_EQ((ScannerDiagnostic{QStringLiteral("shallow-history")}.diagnostic()), VelmoraDefaultBranchDiagnostic::shallowHistory);
    // This is the spelling of the C++ enumerator. The report writes sandbox-access, so the
    // enumerator names must not be used to parse reports.
    EXPECT_EQ((ScannerDiagnostic{QStringLiteral("sandboxAccess")}.diagnostic()), VelmoraDefaultBranchDiagnostic::unavailable);

    Worktree worktree;
    worktree.githubMergeStatus = QStringLiteral("MERGED");
    EXPECT_FALSE(worktree.isMerged());
    // Setting the field is not enough to mean a running operation; a null name counts as none.
    worktree.inProgress = QString();
    EXPECT_FALSE(worktree.hasOperationInProgress());
    EXPECT_EQ(worktree.containment(), VelmoraDefaultBranchContainment::unknown);
}

TEST(VerificationReport, AcceptedOnlyWithItsKindVersionAndOneRepository)
{
    // This worktree has no tier, which a scan report would reject. A verification report needs the
    // path but can do without the tier.
    const QByteArray repo = R"({"repository":"acme/widgets","worktrees":[{"path":"/src/w","headFull":"abc","defaultBranchContainment":"contained","defaultBranchStatus":"checked"}]})";
    const QByteArray good = "{\"schemaVersion\":1,\"kind\":\"default-branch-verification\",\"repos\":[" + repo + "]}";
    const auto report = acceptedVerificationReport(good);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->repos[0].worktrees[0].containment(), VelmoraDefaultBranchContainment::contained);
    EXPECT_EQ(report->repos[0].worktrees[0].readDefaultBranchStatus(), VelmoraDefaultBranchStatus::checked);

    // In order: two repositories, none, another kind, another version, no kind, and a worktree
    // without a path. A verification answers for exactly one repository, so a second copy of a
    // valid one is refused too.
    const QByteArray refused[] = {
        "{\"schemaVersion\":1,\"kind\":\"default-branch-verification\",\"repos\":[" + repo + "," + repo + "]}",
        "{\"schemaVersion\":1,\"kind\":\"default-branch-verification\",\"repos\":[]}",
        "{\"schemaVersion\":1,\"kind\":\"scan\",\"repos\":[" + repo + "]}",
        "{\"schemaVersion\":2,\"kind\":\"default-branch-verification\",\"repos\":[" + repo + "]}",
        "{\"schemaVersion\":1,\"repos\":[" + repo + "]}",
        R"({"schemaVersion":1,"kind":"default-branch-verification","repos":[{"worktrees":[{"headFull":"abc"}]}]})",
    };
    for (const QByteArray& json : refused)
        EXPECT_FALSE(acceptedVerificationReport(json)) << json.constData();
}

TEST(ScanReport, GitMetadataErrorLines)
{
    // The path is the text before the first full marker. In the second case the path holds ": "
    // itself and the marker occurs twice, so splitting at the first colon would give /a, and
    // splitting at the last marker would take part of the message into the path. A relative path,
    // another git option or another letter case gives no value.
    const struct { QString line; std::optional<QString> path; } cases[] = {
        {QStringLiteral("/src/app-wt: git rev-parse --git-common-dir failed: fatal: not a git repository"), QStringLiteral("/src/app-wt")},
        {QStringLiteral("/a: b: git rev-parse --git-common-dir failed: x: git rev-parse --git-common-dir failed: y"), QStringLiteral("/a: b")},
        {QStringLiteral("src/app-wt: git rev-parse --git-common-dir failed: x"), std::nullopt},
        {QStringLiteral("/src/app-wt: git rev-parse --git-dir failed: x"), std::nullopt},
        {QStringLiteral("/src/app-wt: GIT rev-parse --git-common-dir failed: x"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gitCommonDirFailurePath(c.line), c.path) << c.line.toStdString();
}

TEST(ScanReport, ReportedPathsMustResolveInsideAGrantedRoot)
{
    QTemporaryDir dir;
    // The temporary folder may itself be reached through a link. The expected values are resolved
    // paths, so the base has to be resolved before they are built from it.
    const QString base = QDir(dir.path()).canonicalPath();
    QDir().mkpath(base + QStringLiteral("/granted/app"));
    QDir().mkpath(base + QStringLiteral("/secret"));
    // The target is relative to the folder that holds the link, so granted/escape leads to the
    // secret folder beside granted.
    ASSERT_EQ(::symlink("../secret", QFile::encodeName(base + QStringLiteral("/granted/escape")).constData()), 0);
    ASSERT_EQ(::symlink("granted", QFile::encodeName(base + QStringLiteral("/alias")).constData()), 0);
    // The root is granted through a link, so a plain text comparison with /granted/app would fail.
    // Both the root and the reported path have to be resolved first.
    const QStringList roots{base + QStringLiteral("/alias")};

    // Accepted paths come back resolved, without the trailing slash or the alias. The escape link
    // and the ".." path start with the granted folder's text but end in secret. The name
    // granted-other shares the prefix without a separator after it, and a relative path is refused
    // although that folder exists under the base.
    const struct { QString reported; std::optional<QString> used; } cases[] = {
        {base + QStringLiteral("/granted/app/"), base + QStringLiteral("/granted/app")},
        {base + QStringLiteral("/alias/app"), base + QStringLiteral("/granted/app")},
        {base + QStringLiteral("/granted/escape"), std::nullopt},
        {base + QStringLiteral("/granted/../secret"), std::nullopt},
        {base + QStringLiteral("/granted-other"), std::nullopt},
        {QStringLiteral("granted/app"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grantedReportPath(c.reported, roots), c.used) << c.reported.toStdString();
}
