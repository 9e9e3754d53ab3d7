#pragma once

// The storage overview's records: the ten categories with their texts and known locations, the
// kinds and protections of build outputs inside worktrees, one measured location, one category's
// reading, one scan's snapshot (with its JSON form), the checkout scope a scan looks into and the
// build groups of the page.

#include "VelmoraRelay/platform/json_coding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

enum class ViduzaStorageCategory {
    buildOutputs,
    packageCaches,
    appCaches,
    githubRunners,
    editors,
    simulators,
    containers,
    agentData,
    backups,
    systemManaged,
};

QString rawValue(ViduzaStorageCategory category);
std::optional<ViduzaStorageCategory> fromRawValue(std::type_identity<ViduzaStorageCategory>, QStringView text);

// The folder a known location is kept in: the home folder itself or one of the XDG base folders.
enum class ViduzaStorageLocationBase { home, cacheHome, configHome, dataHome };

// A fixed location of a category: its label and its path below its base folder.
struct ViduzaStorageKnownLocation {
    QString name;
    QString relativePath;
    ViduzaStorageLocationBase base = ViduzaStorageLocationBase::home;
    friend bool operator==(const ViduzaStorageKnownLocation&, const ViduzaStorageKnownLocation&) = default;
};

// The base folders of one scan: the home folder and the XDG cache, config and data folders, each
// the absolute value of its variable ($XDG_CACHE_HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME) or, when
// that is unset or relative, its default below the home (.cache, .config, .local/share).
struct ViduzaStorageLocationRoots {
    QString home;
    QString cacheHome;
    QString configHome;
    QString dataHome;

    // The variables of this process, the defaults below `home`.
    static ViduzaStorageLocationRoots fromEnvironment(const QString& home);
    // The absolute, standardized path of the location.
    QString pathOf(const ViduzaStorageKnownLocation& location) const;
    friend bool operator==(const ViduzaStorageLocationRoots&, const ViduzaStorageLocationRoots&) = default;
};

namespace viduza_storage_category {
// Every category, in snapshot order (stored snapshots may carry any of them).
const QList<ViduzaStorageCategory>& allCases();
// The categories this system has, in snapshot order: the ones scanned, listed and openable. A
// category whose data exists only on macOS (the simulators) is left out rather than shown empty.
const QList<ViduzaStorageCategory>& shownCases();
bool isShown(ViduzaStorageCategory category);
// Shown as they stand (not looked up in the string tables).
QString title(ViduzaStorageCategory category);
QString symbolName(ViduzaStorageCategory category);
QString guidance(ViduzaStorageCategory category);
const QList<ViduzaStorageKnownLocation>& knownLocations(ViduzaStorageCategory category);
} // namespace viduza_storage_category

enum class ViduzaBuildOutputKind { derivedData, nativeBuild, webBuild, intermediates, staging, releaseEvidence };
QString rawValue(ViduzaBuildOutputKind kind);
std::optional<ViduzaBuildOutputKind> fromRawValue(std::type_identity<ViduzaBuildOutputKind>, QStringView text);

enum class ViduzaBuildOutputProtection { runningApplication, trackedFiles, reviewContents, trackingUnknown };
QString rawValue(ViduzaBuildOutputProtection protection);
std::optional<ViduzaBuildOutputProtection> fromRawValue(std::type_identity<ViduzaBuildOutputProtection>, QStringView text);

// One worktree checkout to look into: its top folder (absolute path) and the repository's name.
struct ViduzaStorageCheckout {
    QString root;
    QString repository;

    // By root path, ascending in plain string order.
    static void sortByRootPath(QList<ViduzaStorageCheckout>& checkouts);
    friend bool operator==(const ViduzaStorageCheckout&, const ViduzaStorageCheckout&) = default;
};

struct ViduzaStorageSourceReading {
    QString name;
    // Below the home folder, or the whole path for a location outside it.
    QString relativePath;
    std::int64_t bytes = 0;
    bool isPartial = false;
    bool hasError = false;
    std::optional<QString> checkoutPath;
    std::optional<QString> repository;
    std::optional<QString> checkoutRelativePath;
    std::optional<ViduzaBuildOutputKind> outputKind;
    std::optional<QList<ViduzaBuildOutputProtection>> protections;

    static ViduzaStorageSourceReading fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const ViduzaStorageSourceReading&, const ViduzaStorageSourceReading&) = default;
};

struct ViduzaStorageReading {
    ViduzaStorageCategory category = ViduzaStorageCategory::buildOutputs;
    std::int64_t bytes = 0;
    bool isPartial = false;
    QList<ViduzaStorageSourceReading> sources;

    static ViduzaStorageReading fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const ViduzaStorageReading&, const ViduzaStorageReading&) = default;
};

struct ViduzaStorageSnapshot {
    // Seconds since 2001-01-01T00:00:00Z (the stored form).
    double scannedAt = 0;
    std::optional<std::int64_t> diskUsedBytes;
    QList<ViduzaStorageReading> readings;
    std::optional<QString> checkoutScopeID;
    std::optional<std::int64_t> checkoutCount;

    // Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
    static constexpr double referenceDateOffset = 978'307'200.0;
    static double scannedAtFromEpochMilliseconds(std::int64_t epochMilliseconds);

    // The first reading of the category.
    std::optional<ViduzaStorageReading> reading(ViduzaStorageCategory category) const;

    static ViduzaStorageSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const ViduzaStorageSnapshot&, const ViduzaStorageSnapshot&) = default;
};

// Which worktrees a storage scan looks into.
struct ViduzaStorageCheckoutScope {
    QList<ViduzaStorageCheckout> checkouts;
    // Folders the worktree output discovery may read (absolute paths).
    QStringList accessRoots;
    bool isPartial = false;
    // The running application's own location (absolute path).
    QString runningApplication;

    // Standard Base64 of SHA-256 over the standardized application path, NUL, then each
    // checkout's root, NUL, repository, NUL, and one byte 1/0 for the partial flag: 44 characters.
    // The access roots do not enter it; the checkouts' order does.
    QString identifier() const;
    friend bool operator==(const ViduzaStorageCheckoutScope&, const ViduzaStorageCheckoutScope&) = default;
};

// What the storage sidebar has selected.
struct ViduzaStorageSection {
    enum class Kind { category, overview, worktrees };
    Kind kind = Kind::overview;
    // Only for Kind::category.
    ViduzaStorageCategory category = ViduzaStorageCategory::buildOutputs;

    static ViduzaStorageSection ofCategory(ViduzaStorageCategory c) { return {Kind::category, c}; }
    friend bool operator==(const ViduzaStorageSection& a, const ViduzaStorageSection& b)
    {
        return a.kind == b.kind && (a.kind != Kind::category || a.category == b.category);
    }
};

struct ViduzaStorageBuildGroup {
    struct Key {
        std::optional<QString> repository;
        QString path;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key id;
    // Sorted by relativePath.
    QList<ViduzaStorageSourceReading> sources;
    // Saturating sum of the sources' bytes.
    std::int64_t bytes = 0;

    // One group per entry, in the given order.
    static QList<ViduzaStorageBuildGroup> groups(const std::vector<std::pair<Key, QList<ViduzaStorageSourceReading>>>& entries);
};

} // namespace velmora
