#pragma once

// The worktrees that clean, complete scans found at a confirmed folder, and those of them that a
// later clean scan no longer reported while their folder was gone: the recently removed
// worktrees, newest first, each with its last scanned record and the time the removal was
// noticed. Only asks whether watched folders still exist; never deletes anything.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace velmora {

struct GitTidewardenProbe;
struct VelmoraWorktreeInventory;

struct TidewardenRemovedWorktree {
    VelmoraWorktree worktree;
    std::int64_t detectedAtEpochSeconds = 0;

    // {"worktree", "detectedAtEpochSeconds"}, both required.
    static TidewardenRemovedWorktree fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const TidewardenRemovedWorktree&, const TidewardenRemovedWorktree&) = default;
};

struct TidewardenRemovalLedger {
    struct Watched {
        VelmoraWorktree worktree;
        QString absolutePath;

        // {"worktree", "absolutePath"}, both required.
        static Watched fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
        friend bool operator==(const Watched&, const Watched&) = default;
    };

    // Resolved, standardized, unique, ascending.
    QStringList rootPaths;
    // Ascending by worktree id.
    QList<Watched> watched;
    // Newest first, at most 100.
    QList<TidewardenRemovedWorktree> removed;

    static constexpr qsizetype maxRemoved = 100;
    // Where the application keeps the encoded ledger.
    static constexpr const char* defaultsKey = "velmora.viduza.removalLedgerV1";

    // New roots start watching afresh (the removed list stays); the same roots change nothing.
    void setRootPaths(const QStringList& paths);
    // After a clean, complete scan (ready, no scan issue, not truncated): watched worktrees that
    // the scan did not report and whose folder is gone become removed; the reported ones are
    // watched at the folder the probe confirms, a reported one whose folder is gone not at all.
    // Any other scan changes nothing.
    void reconcile(const VelmoraWorktreeInventory& inventory, std::int64_t nowEpochSeconds, const QStringList& roots, const GitTidewardenProbe& probe);

    // {"rootPaths", "watched", "removed"}, all required.
    static TidewardenRemovalLedger fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The stored form; an empty ledger for data that does not decode.
    static TidewardenRemovalLedger decodeStored(const QByteArray& data);
    friend bool operator==(const TidewardenRemovalLedger&, const TidewardenRemovalLedger&) = default;
};

} // namespace velmora
