#pragma once

// Two readings the clean-up and storage pages take from the system: the capacity and use of the
// start-up volume, and the categories the user gave their worktrees.

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

class DefaultsStore;

struct VelmoraTidewardenDiskUsage {
    std::int64_t totalBytes = 0;
    std::int64_t usedBytes = 0;

    // The volume of "/" (statvfs); nothing when it cannot be read.
    static std::optional<VelmoraTidewardenDiskUsage> current();
    // The volume holding `path`.
    static std::optional<VelmoraTidewardenDiskUsage> forPath(const QString& path);
    // Nothing unless total ≥ 1 and 0 ≤ available ≤ total.
    static std::optional<VelmoraTidewardenDiskUsage> make(std::int64_t total, std::int64_t available);

    friend bool operator==(const VelmoraTidewardenDiskUsage&, const VelmoraTidewardenDiskUsage&) = default;
};

enum class VelmoraWorktreeCategory { uncategorized, stillWorking, readyToCommit };
QString rawValue(VelmoraWorktreeCategory category);
std::optional<VelmoraWorktreeCategory> fromRawValue(std::type_identity<VelmoraWorktreeCategory>, QStringView text);

// The defaults key of the stored categories.
inline constexpr char kWorktreeCategoriesDefaultsKey[] = "tidewardenWorktreeCategories.v1";

// The stored categories by worktree id: only stillWorking and readyToCommit entries with a
// non-empty id and a text value; anything else under the key loads as nothing.
QHash<QString, VelmoraWorktreeCategory> loadWorktreeCategories(const DefaultsStore& defaults);

} // namespace velmora
