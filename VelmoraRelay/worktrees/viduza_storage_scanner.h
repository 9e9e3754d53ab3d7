#pragma once

// The measuring side of the storage overview: the bounded walk of the development folders, the
// attribution of Xcode DerivedData project folders to worktree checkouts, the size measurement of
// one location (allocated blocks, as `du -sx` counts them) and the storage scan that puts these
// together into one snapshot. Everything here is synchronous and meant for a background thread;
// every operation polls the given cancellation and reports shortfalls through flags.

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace velmora {

class Cancellation;

// Limits of the development-folder walk (the defaults are the product's; tests may lower them).
struct ViduzaStorageWalkLimits {
    std::chrono::milliseconds deadline{8000};
    std::int64_t entryLimit = 20'000;
};

// What one storage scan runs with.
struct ViduzaStorageScanEnvironment {
    const Cancellation* cancellation = nullptr;
    const Clock* clock = nullptr; // SystemClock::shared() when null
    // Where git lives; the discovery falls back to its walk without it.
    QString gitExecutable = QStringLiteral("/usr/bin/git");
    // Used bytes of the start-up volume; VelmoraTidewardenDiskUsage::current() when unset.
    std::function<std::optional<std::int64_t>()> diskUsedBytes;
    ViduzaStorageWalkLimits walkLimits;
    // The XDG base folders the known locations are kept in; this process's variables, with their
    // defaults below the scanned home, when unset.
    std::optional<ViduzaStorageLocationRoots> locationRoots;
};

struct ViduzaStorageScanner {
    // The identity of a file with several hard links. The device number is kept whole (dev_t is
    // 64 bits wide here).
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };
    struct FileIdentityHash {
        std::size_t operator()(const FileIdentity& identity) const noexcept
        {
            return std::size_t(identity.device * 0x9E3779B97F4A7C15ull ^ identity.inode);
        }
    };
    using IdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

    struct Measurement {
        std::int64_t bytes = 0;
        // The number is a lower bound.
        bool isPartial = false;
        // Some entry could not be read (always together with isPartial).
        bool hasError = false;
        friend bool operator==(const Measurement&, const Measurement&) = default;
    };

    struct MeasureLimits {
        // Monotonic time of the clock below.
        Clock::Monotonic deadline{0};
        std::int64_t entryLimit = 0;
    };

    // One location to measure.
    struct Candidate {
        // Absolute, standardized.
        QString path;
        QString name;
        std::optional<ViduzaStorageCheckout> checkout;
        std::optional<ViduzaBuildOutputKind> kind;
        std::optional<QList<ViduzaBuildOutputProtection>> protections;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    struct DiscoveredLocation {
        QString name;
        // Below the home folder, "/"-joined, no leading "/".
        QString relativePath;
        friend bool operator==(const DiscoveredLocation&, const DiscoveredLocation&) = default;
    };

    struct WalkResult {
        // A category without finds has no entry; each list in the order found.
        std::map<ViduzaStorageCategory, QList<DiscoveredLocation>> locations;
        bool isPartial = false;
    };

    using WalkLimits = ViduzaStorageWalkLimits;

    // Walks "Development", "actions-runner", "Documents/Codex" and ".codex/worktrees" below
    // `home` for runner work folders, Swift package builds, DerivedData folders and Flutter
    // builds, within 8 s and 20,000 entries in all.
    static WalkResult discoverDevelopmentOutputs(const QString& home, const Cancellation* cancellation = nullptr,
                                                 const Clock& clock = SystemClock::shared(), WalkLimits limits = {});

    // The Xcode DerivedData project folders below `home` whose "info.plist" names a workspace
    // inside one of the checkouts, in listing order.
    static QList<Candidate> derivedDataCandidates(const QString& home, const QList<ViduzaStorageCheckout>& checkouts,
                                                  const std::optional<QString>& runningApplication,
                                                  const Cancellation* cancellation = nullptr);

    // The allocated size of the tree at `path` (blocks × 512): links are not followed, other file
    // systems are not entered, a non-directory with several links counts only when its identity
    // is new to `identities`, directories whose path is in `excluding` are left out with
    // everything below them. Stops as partial at the entry limit, the deadline (checked every 256
    // entries) or cancellation.
    static Measurement measure(const QString& path, const MeasureLimits& limits,
                               const std::unordered_set<std::string>& excluding, IdentitySet& identities,
                               const Cancellation* cancellation = nullptr, const Clock& clock = SystemClock::shared());

    // Checkouts keyed by root path; a later pair replaces an earlier one with the same path.
    static std::map<QString, ViduzaStorageCheckout> checkoutMap(const QList<ViduzaStorageCheckout>& checkouts);
    // Candidates arriving for a path already present replace the one there.
    static void mergeCandidates(std::map<QString, Candidate>& into, const std::map<QString, Candidate>& from);

    using ScanEnvironment = ViduzaStorageScanEnvironment;

    // One storage scan; checkoutScopeID and checkoutCount are left absent.
    static ViduzaStorageSnapshot scan(const QString& home, const QList<ViduzaStorageCheckout>& checkouts,
                                      const QString& runningApplication, const QStringList& accessRoots,
                                      bool checkoutsArePartial, const ScanEnvironment& environment = {});
    // With a scope its checkouts, application, access roots and partial flag; without one no
    // checkouts, `ownApplication`, no access roots and partial.
    static ViduzaStorageSnapshot scan(const QString& home, const std::optional<ViduzaStorageCheckoutScope>& scope,
                                      const QString& ownApplication, const ScanEnvironment& environment = {});

    // The display name of a worktree build output of that kind.
    static QString outputName(ViduzaBuildOutputKind kind);

    static constexpr qint64 infoPlistSizeLimit = 256'000;
};

} // namespace velmora
