#pragma once

// One git worktree as the worktree scan reports it, with the optional facts of the scan and the
// live default-branch verification.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/platform/shared_optional.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

struct VelmoraWorktreeSizeTotal;

// Local process activity in a checkout.
enum class VelmoraWorktreeActivityStatus { active, inactive, unavailable };

// Outcome of the live default-branch check.
enum class VelmoraDefaultBranchStatus { checked, skipped, unavailable, notRequested, unknown };

// Whether the worktree's exact tip is in the verified default branch.
enum class VelmoraDefaultBranchContainment { contained, notContained, unknown };

// Why the live default-branch verification did not succeed.
enum class VelmoraDefaultBranchDiagnostic {
    timeout,
    authentication,
    network,
    sandboxAccess,
    remoteUnavailable,
    missingOrigin,
    invalidResponse,
    gitFailed,
    invalidHead,
    missingObject,
    shallowHistory,
    comparisonFailed,
    unavailable,
};

// Raw strings are the case names, except the hyphenated default-branch ones ("not-requested",
// "not-contained", "sandbox-access", ...). Exact, case-sensitive.
QString rawValue(VelmoraWorktreeActivityStatus value);
QString rawValue(VelmoraDefaultBranchStatus value);
QString rawValue(VelmoraDefaultBranchContainment value);
QString rawValue(VelmoraDefaultBranchDiagnostic value);
std::optional<VelmoraWorktreeActivityStatus> fromRawValue(std::type_identity<VelmoraWorktreeActivityStatus>, QStringView text);
std::optional<VelmoraDefaultBranchStatus> fromRawValue(std::type_identity<VelmoraDefaultBranchStatus>, QStringView text);
std::optional<VelmoraDefaultBranchContainment> fromRawValue(std::type_identity<VelmoraDefaultBranchContainment>, QStringView text);
std::optional<VelmoraDefaultBranchDiagnostic> fromRawValue(std::type_identity<VelmoraDefaultBranchDiagnostic>, QStringView text);
size_t qHash(VelmoraWorktreeActivityStatus value, size_t seed = 0) noexcept;
size_t qHash(VelmoraDefaultBranchStatus value, size_t seed = 0) noexcept;
size_t qHash(VelmoraDefaultBranchContainment value, size_t seed = 0) noexcept;
size_t qHash(VelmoraDefaultBranchDiagnostic value, size_t seed = 0) noexcept;

namespace velmora_default_branch_diagnostic {

const QList<VelmoraDefaultBranchDiagnostic>& allCases();
// The English sentence shown for the diagnostic, unchanged in every application language.
QString failureText(VelmoraDefaultBranchDiagnostic diagnostic);

} // namespace velmora_default_branch_diagnostic

// True when one of the text's UTF-8 bytes is not the character "0"; false for the empty text.
bool containsNonZeroByte(QStringView text);

// A full git object id: 40 or 64 lower-case hexadecimal digits, not all zeros.
bool isCommitObjectID(const std::optional<QString>& text);

// One changed submodule of a worktree.
struct VelmoraSubmoduleChange {
    QString path;
    std::optional<std::int64_t> stagedCount;
    std::optional<std::int64_t> unstagedCount;
    std::optional<std::int64_t> untrackedCount;

    // "path" required; the counts written when present.
    static VelmoraSubmoduleChange fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraSubmoduleChange&, const VelmoraSubmoduleChange&) = default;
};

size_t qHash(const VelmoraSubmoduleChange& change, size_t seed = 0) noexcept;

// Further facts of a scanned worktree; every field may be absent.
struct VelmoraWorktreeDetails {
    std::optional<QString> head;
    std::optional<QString> lastCommitDate;
    std::optional<std::int64_t> worktreeCreatedAtEpochSeconds;
    std::optional<std::int64_t> lastFileChangeAtEpochSeconds;
    std::optional<QString> upstream;
    std::optional<QString> retentionRef;
    std::optional<QString> retentionSource;
    std::optional<std::int64_t> stagedCount;
    std::optional<std::int64_t> unstagedCount;
    std::optional<std::int64_t> untrackedCount;
    std::optional<QList<VelmoraSubmoduleChange>> submoduleChanges;
    // Titles of the Codex tasks whose working folder is this checkout.
    std::optional<QStringList> taskTitles;
    std::optional<std::int64_t> taskCount;
    std::optional<QString> scannerTier;
    // A git operation in progress ("rebase", "merge", ...).
    std::optional<QString> inProgress;
    std::optional<bool> retentionVerified;
    std::optional<QString> defaultBranchRef;
    std::optional<VelmoraDefaultBranchStatus> defaultBranchStatus;
    std::optional<VelmoraDefaultBranchContainment> defaultBranchContainment;
    std::optional<VelmoraWorktreeActivityStatus> activityStatus;
    std::optional<std::int64_t> activeProcessCount;
    std::optional<std::int64_t> activeTaskCount;
    std::optional<bool> codexQuietPeriodPending;
    std::optional<QString> defaultBranchHead;
    // ISO 8601 time of the live check.
    std::optional<QString> defaultBranchCheckedAt;
    std::optional<VelmoraDefaultBranchDiagnostic> defaultBranchDiagnostic;

    // The live check succeeded and its evidence is complete and consistent: status checked, full
    // object ids of one length for the head and the default-branch tip, a non-blank ref, a check
    // time of at most 40 characters that reads as an internet date-time, a known containment and
    // no diagnostic.
    bool hasVerifiedDefaultBranchEvidence() const;

    // Keys equal to the field names; only present fields are written.
    static VelmoraWorktreeDetails fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraWorktreeDetails&, const VelmoraWorktreeDetails&) = default;
};

size_t qHash(const VelmoraWorktreeDetails& details, size_t seed = 0) noexcept;

// One worktree found by a scan. Producers build it through `make`, which bounds its texts and lists;
// a decoded worktree keeps what its JSON held.
struct VelmoraWorktree {
    QString id;
    QString name;
    std::optional<QString> repositoryID;
    QString repository;
    // The checked-out branch; absent when HEAD is detached or unborn.
    std::optional<QString> branch;
    // The configured scan folder's name, "/" and the worktree's path below that folder.
    QString location;
    bool isDetached = false;
    bool isDirty = false;
    bool isLocked = false;
    std::optional<std::int64_t> unmergedCommits;
    std::optional<std::int64_t> sizeBytes;
    // Ids of the other worktrees whose folders enclose this one.
    std::optional<QStringList> sizeAncestorIDs;
    // Shared by the copies of the worktree (most reads of a worktree never look at them); changed
    // through `details.edit()`.
    SharedOptional<VelmoraWorktreeDetails> details;
    std::optional<VelmoraTidewardenEvidence> evidence;
    // Why the scan could not inspect the worktree fully.
    std::optional<QString> inspectionIssue;

    static constexpr qsizetype maxNameCharacters = 96;
    static constexpr qsizetype maxBranchCharacters = 160;
    static constexpr qsizetype maxLocationCharacters = 240;
    static constexpr qsizetype maxSizeAncestorIDs = 500;
    // The largest usable size, 2^53 - 1 bytes.
    static constexpr std::int64_t maxSizeBytes = 9'007'199'254'740'991;

    // The given fields with name, repository id and repository cut to 96 user-perceived characters,
    // the branch to 160, location and inspection issue to 240 (the id is never cut); a size outside
    // 0 ... 2^53 - 1 dropped; the ancestor ids without the worktree's own id and without repeats,
    // at most 500 of them (an empty list stays an empty list).
    static VelmoraWorktree make(VelmoraWorktree fields);

    // The part of `location` after its first "/", or `name` when that part is missing, empty or ".".
    QString folderName() const;
    // "Dirty", "Locked" and "<n> unmerged" (whenever the count is present), in this order.
    QStringList statusBadges() const;
    // The "Matching Codex task titles" card text: the titles, one a line, and a localized line for
    // the matching tasks whose titles are not listed; a localized sentence when nothing is known.
    QString matchingTaskTitlesText() const;

    struct ReviewReason {
        VelmoraTidewardenStage stage = VelmoraTidewardenStage::decide;
        // Shown as it stands, in every application language.
        QString sentence;
        friend bool operator==(const ReviewReason&, const ReviewReason&) = default;
    };
    // The clean-up stage and the one sentence that explains it, from the inspection issue, the git
    // state, the live activity and the verified default-branch containment. The evidence bucket is
    // not consulted.
    ReviewReason reviewReason() const;

    // Order inside a bucket section: by repository, then folder name, then id.
    static bool precedesInBucket(const VelmoraWorktree& a, const VelmoraWorktree& b);

    // The disk usage of a group of worktrees, counting each distinct id once and leaving out
    // worktrees enclosed by a measured worktree of the group.
    static VelmoraWorktreeSizeTotal sizeTotal(const QList<VelmoraWorktree>& worktrees);

    // Required: "id", "name", "repository", "location", "isDetached", "isDirty", "isLocked"; the
    // rest written when present. Read as it stands, without `make`.
    static VelmoraWorktree fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraWorktree&, const VelmoraWorktree&) = default;
};

size_t qHash(const VelmoraWorktree& worktree, size_t seed = 0) noexcept;

} // namespace velmora
