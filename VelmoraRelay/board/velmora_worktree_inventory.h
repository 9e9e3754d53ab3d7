#pragma once

// The result of one worktree scan: its state, the repositories and worktrees it found and its counts.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

// One repository a scan found. Producers build it through `make`.
struct VelmoraRepositorySummary {
    QString id;
    QString displayName;
    QString remoteIdentity;
    // The primary checkout's folder on this computer: never written, absent when read.
    std::optional<QString> localPrimaryPath;

    static constexpr qsizetype maxIdentityCharacters = 96;
    static constexpr qsizetype maxRemoteIdentityCharacters = 160;

    // Id and display name cut to 96 user-perceived characters, the remote identity to 160.
    static VelmoraRepositorySummary make(VelmoraRepositorySummary fields);

    // {"id", "displayName", "remoteIdentity"}, all required; read through `make` without a local path.
    static VelmoraRepositorySummary fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraRepositorySummary&, const VelmoraRepositorySummary&) = default;
};

size_t qHash(const VelmoraRepositorySummary& repository, size_t seed = 0) noexcept;

// One worktree scan's findings. Producers build it through `make`, which removes repeated ids and
// primary checkouts, clamps the counts and bounds the message.
struct VelmoraWorktreeInventory {
    enum class State { notConfigured, scanning, ready, failed };

    State state = State::notConfigured;
    QList<VelmoraRepositorySummary> repositories;
    // In scan order, unique by id, never a primary checkout.
    QList<VelmoraWorktree> worktrees;
    std::int64_t rootsCount = 0;
    std::int64_t generatedAtEpochSeconds = 0;
    std::int64_t excludedPrimaryCount = 0;
    std::int64_t outsideRootCount = 0;
    std::int64_t scanIssueCount = 0;
    std::int64_t folderAccessRequiredCount = 0;
    // Folders on this computer that the scan needs access to: absolute, standardised, unique and
    // sorted. Never written; empty when read.
    QStringList localAuthorizationDirectoryPaths;
    std::int64_t totalWorktreeCount = 0;
    bool isTruncated = false;
    QString message;

    static constexpr qsizetype maxMessageCharacters = 320;

    // The given fields normalised: the first repository and the first worktree of each id kept,
    // worktrees whose evidence bucket is primaryCheckout removed and added to the excluded count,
    // negative counts raised to 0, the scan issues at least the folder-access issues, only absolute
    // authorization paths kept (standardised, unique, in code-point order), the total at least the
    // number of worktrees, truncated also when fewer worktrees are kept than the given total, and
    // the message cut to 320 user-perceived characters.
    static VelmoraWorktreeInventory make(VelmoraWorktreeInventory fields);

    // This inventory with another state and message (the message cut to 320 characters).
    VelmoraWorktreeInventory sanitized(State newState, const QString& newMessage) const;

    // Exactly five sections, blocked, pushFirst, checkFirst, review, readyIfUnused, each holding
    // the worktrees whose evidence names its bucket, in bucket order.
    QList<VelmoraWorktreeBucketSection> bucketSections() const;

    // Keys "state", "repositories", "worktrees", "rootsCount", "generatedAtEpochSeconds",
    // "excludedPrimaryCount", "outsideRootCount", "totalWorktreeCount", "isTruncated", "message",
    // "scanIssueCount", "folderAccessRequiredCount", written in this order. A missing
    // "repositories" reads as empty and missing issue counts as 0; what is read goes through `make`.
    static VelmoraWorktreeInventory fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraWorktreeInventory&, const VelmoraWorktreeInventory&) = default;
};

QString rawValue(VelmoraWorktreeInventory::State state);
std::optional<VelmoraWorktreeInventory::State> fromRawValue(std::type_identity<VelmoraWorktreeInventory::State>,
                                                            QStringView text);
size_t qHash(VelmoraWorktreeInventory::State state, size_t seed = 0) noexcept;
size_t qHash(const VelmoraWorktreeInventory& inventory, size_t seed = 0) noexcept;

} // namespace velmora
