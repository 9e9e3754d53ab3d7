#pragma once

// The folders a worktree scan covers, as the board's folder settings list them.

#include "VelmoraRelay/model/agent_provider.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace velmora {

// One folder the user chose for worktree scanning.
struct VelmoraWorktreeDirectory {
    // The stored entry's UUID text, made when the folder was added.
    QString id;
    // The standardized absolute path stored with the entry.
    QString path;
    // The application currently holds access to the folder.
    bool hasAccess = false;

    friend bool operator==(const VelmoraWorktreeDirectory&, const VelmoraWorktreeDirectory&) = default;
};

size_t qHash(const VelmoraWorktreeDirectory& directory, size_t seed = 0) noexcept;

// What the application found for an agent tool's own worktree folder.
enum class VelmoraProviderWorktreeDirectoryStatus { exists, notFound, accessRequired, unavailable };

QString rawValue(VelmoraProviderWorktreeDirectoryStatus status);
// Exact, case-sensitive.
std::optional<VelmoraProviderWorktreeDirectoryStatus> fromRawValue(
    std::type_identity<VelmoraProviderWorktreeDirectoryStatus>, QStringView text);
size_t qHash(VelmoraProviderWorktreeDirectoryStatus status, size_t seed = 0) noexcept;

namespace velmora_provider_worktree_directory_status {
const QList<VelmoraProviderWorktreeDirectoryStatus>& allCases();
std::optional<VelmoraProviderWorktreeDirectoryStatus> fromRawValue(QStringView text);
// Localized "Exists", "Not found", "Access required", "Unavailable".
QString title(VelmoraProviderWorktreeDirectoryStatus status);
} // namespace velmora_provider_worktree_directory_status

// An agent tool's own "worktrees" folder inside its home folder.
struct VelmoraProviderWorktreeDirectory {
    AgentProvider provider = AgentProvider::codex;
    QString path;
    VelmoraProviderWorktreeDirectoryStatus status = VelmoraProviderWorktreeDirectoryStatus::unavailable;
    // The folder exists and lies within one of the scan roots in effect.
    bool isIncludedInScan = false;

    // One record per provider: its raw value.
    QString id() const { return rawValue(provider); }

    friend bool operator==(const VelmoraProviderWorktreeDirectory&, const VelmoraProviderWorktreeDirectory&) = default;
};

} // namespace velmora
