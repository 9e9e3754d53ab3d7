#pragma once

// The two JSON documents the scanning tool answers with: the scan report of "scan" runs and the
// verification report of "verify" runs. The records hold what the document holds; the helpers
// below read the values the way every reader of the probe must.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmora::tidewarden_report {

// The one report version any reader accepts.
inline constexpr std::int64_t supportedSchemaVersion = 1;
inline constexpr const char* verificationKind = "default-branch-verification";
// What follows a checkout's path in an error line when its shared git metadata was unreadable.
inline constexpr const char* gitCommonDirFailureMarker = ": git rev-parse --git-common-dir failed:";

struct ScannerDiagnostic {
    std::optional<QString> code;
    // Absent or unrecognised codes read as `unavailable`.
    VelmoraDefaultBranchDiagnostic diagnostic() const;
    static ScannerDiagnostic fromJson(const json::Decoder& decoder);
};

struct Status {
    std::optional<std::int64_t> staged;
    std::optional<std::int64_t> unstaged;
    std::optional<std::int64_t> untracked;
    static Status fromJson(const json::Decoder& decoder);
};

struct StatusEntry {
    QString path;
    std::optional<QString> code;
    // "??": an untracked path, never a changed submodule.
    bool isUntracked() const { return code == QStringLiteral("??"); }
    static StatusEntry fromJson(const json::Decoder& decoder);
};

// The tool's classification of a checkout, compared exactly.
enum class ScannerTier { primary, wip, checkFirst, pushFirst, inspectionError, aliased, submodule, blocked, worktreeAndBranch, worktreeOnly };
std::optional<ScannerTier> scannerTier(QStringView text);

// Status and containment strings as the readers take them: outside the vocabulary, or absent, `unknown`.
VelmoraDefaultBranchStatus readDefaultBranchStatus(const std::optional<QString>& raw);
VelmoraDefaultBranchContainment readContainment(const std::optional<QString>& raw);

// The default-branch facts a repository, a checkout and a verified checkout share.
struct DefaultBranchFacts {
    std::optional<QString> defaultBranchRef;
    std::optional<QString> defaultBranchHead;
    std::optional<QString> defaultBranchStatus;
    std::optional<QString> defaultBranchCheckedAt;
    std::optional<ScannerDiagnostic> defaultBranchError;

    // Missing or unrecognised: `unknown`.
    VelmoraDefaultBranchStatus readDefaultBranchStatus() const;
};

struct Worktree : DefaultBranchFacts {
    QString path;
    QString tier;
    std::optional<QString> branch;
    std::optional<QString> upstream;
    std::optional<QString> upstreamBranch;
    std::optional<std::int64_t> unmergedCommits;
    std::optional<std::int64_t> bytes;
    std::optional<QString> githubMergeStatus;
    std::optional<bool> retentionVerified;
    std::optional<bool> dirty;
    std::optional<bool> locked;
    std::optional<QString> inProgress;
    std::optional<bool> detached;
    std::optional<QString> head;
    std::optional<QString> headFull;
    std::optional<QString> lastCommitDate;
    std::optional<QString> containedIn;
    std::optional<QString> retentionSource;
    std::optional<QString> defaultBranchContainment;
    std::optional<ScannerDiagnostic> defaultBranchComparisonError;
    std::optional<Status> status;
    std::optional<QList<StatusEntry>> entries;

    // A negative count reads as absent.
    std::optional<std::int64_t> unmergedCommitCount() const;
    bool isMerged() const { return githubMergeStatus == QStringLiteral("merged"); }
    bool hasOperationInProgress() const { return inProgress && !inProgress->isEmpty(); }
    VelmoraDefaultBranchContainment containment() const;
    static Worktree fromJson(const json::Decoder& decoder);
};

struct VerifiedWorktree : DefaultBranchFacts {
    QString path;
    std::optional<QString> headFull;
    std::optional<QString> defaultBranchContainment;
    std::optional<ScannerDiagnostic> defaultBranchComparisonError;

    VelmoraDefaultBranchContainment containment() const;
    static VerifiedWorktree fromJson(const json::Decoder& decoder);
};

template <class W>
struct BasicRepository : DefaultBranchFacts {
    std::optional<QString> repository;
    std::optional<QString> primaryPath;
    QList<W> worktrees;

    // The last non-empty "/"-separated component of the trimmed remote identity; empty without one.
    QString displayName() const;
    static BasicRepository fromJson(const json::Decoder& decoder);
};

using Repository = BasicRepository<Worktree>;
using VerificationRepository = BasicRepository<VerifiedWorktree>;

struct Report {
    std::int64_t schemaVersion = 0;
    QList<Repository> repos;
    std::optional<QStringList> errors;
    static Report fromJson(const json::Decoder& decoder);
};

struct VerificationReport {
    std::int64_t schemaVersion = 0;
    QString kind;
    QList<VerificationRepository> repos;
    static VerificationReport fromJson(const json::Decoder& decoder);
};

// The whole document or the first decoding error; nothing partial.
Expected<Report, json::DecodingError> decodeScanReport(QByteArrayView bytes);
Expected<VerificationReport, json::DecodingError> decodeVerificationReport(QByteArrayView bytes);

// A scan report that decodes and has the supported version.
std::optional<Report> acceptedScanReport(QByteArrayView bytes);
// A verification report that decodes, has the supported version and kind and names exactly one
// repository.
std::optional<VerificationReport> acceptedVerificationReport(QByteArrayView bytes);

// The checkout path of an error line "<absolute path>: git rev-parse --git-common-dir failed:...":
// the text before the first marker, when it starts with "/".
std::optional<QString> gitCommonDirFailurePath(QStringView line);

// A path of the report ready for use: absolute, links resolved, standardized, and inside one of
// the granted roots (each canonicalised too). Anything else is none.
std::optional<QString> grantedReportPath(const QString& reportedPath, const QStringList& roots);

} // namespace velmora::tidewarden_report
