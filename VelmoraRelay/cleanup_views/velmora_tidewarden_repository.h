#pragma once

// The repositories of the clean-up page: the inventory's worktrees grouped by repository, ordered by
// size, told apart when they share a name, and the stacked size bar under their rows.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/board/velmora_worktree_places.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

struct VelmoraTidewardenRepository {
    // The summary's id, or the grouping key of an undescribed repository's worktrees.
    QString id;
    QString displayName;
    QString remoteIdentity;
    // By folder name, then id: their places in the inventory's list.
    VelmoraWorktreePlaces worktrees;
    std::optional<QString> localPrimaryPath;

    // The repository id when present (also an empty one), else "legacy:" and the worktree's id.
    static QString groupKey(const VelmoraWorktree& worktree);
    // One repository per summary (with or without worktrees) and one per group of worktrees that no
    // summary describes, in repository order. Empty without an inventory.
    static QList<VelmoraTidewardenRepository> repositories(const std::optional<VelmoraWorktreeInventory>& inventory);
    // The same without the repositories that hold no worktree.
    static QList<VelmoraTidewardenRepository> repositoriesWithWorktrees(const std::optional<VelmoraWorktreeInventory>& inventory);
    // The selected id while a repository of the list has it.
    static std::optional<QString> validSelection(const std::optional<QString>& selected,
                                                 const QList<VelmoraTidewardenRepository>& repositories);
    // The last "/"-separated piece of the trimmed repository text; the fallback (or "Unknown
    // repository") for a blank text or "Unknown repository".
    static QString displayNameFor(const QString& repository, const std::optional<QString>& fallback);
    static QHash<QString, QList<VelmoraWorktree>> worktreesByGroupKey(const QList<VelmoraWorktree>& worktrees);
    static QHash<QString, QList<VelmoraTidewardenRepository>> repositoriesByDisplayName(
        const QList<VelmoraTidewardenRepository>& repositories);
    // For repositories that share their display name: the shortest tail of their path that tells them
    // apart, or the remote identity without a path.
    static QHash<QString, QString> disambiguatedNames(const QList<VelmoraTidewardenRepository>& repositories);

    // Larger known size total first, known before unknown, more worktrees first, then display names
    // (localized, case-insensitive), then ids.
    static bool precedes(const VelmoraTidewardenRepository& a, const VelmoraTidewardenRepository& b);
    // Sorts stably by `precedes`, each repository's size total worked out once.
    static void sort(QList<VelmoraTidewardenRepository>& repositories);

    friend bool operator==(const VelmoraTidewardenRepository&, const VelmoraTidewardenRepository&) = default;
};

// The captions `VelmoraTidewardenRepository::disambiguatedNames` gives a list of repositories,
// worked out only as they are asked for: the namesake groups on the first question, a group's
// captions when one of its repositories' is asked for. Holds the list it reads (implicitly shared);
// copies share what has been worked out. Not for use from two threads at once.
class VelmoraTidewardenNamesakeCaptions {
public:
    VelmoraTidewardenNamesakeCaptions() = default;
    explicit VelmoraTidewardenNamesakeCaptions(QList<VelmoraTidewardenRepository> repositories);

    // The caption of the repository at `place` in the list; none for one without namesakes or a
    // place outside the list.
    std::optional<QString> caption(qsizetype place) const;
    // Whether these are the captions of `repositories`, the very list and not an equal copy.
    bool reads(const QList<VelmoraTidewardenRepository>& repositories) const;

private:
    struct Worked;
    std::shared_ptr<Worked> m_worked;
};

namespace velmora_tidewarden_repository_size_bar {

struct Segment {
    double startFraction = 0;
    double widthFraction = 0;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Entry {
    QString id;
    std::optional<std::int64_t> sizeBytes;
};

// The share of each sized repository in the sum of all sizes, placed after those listed above it.
// Absent and negative sizes get no segment; nothing at all when the sum is below 1.
QHash<QString, Segment> segments(const QList<Entry>& entries);

// One entry per repository: the size total of its worktrees, none when that total is unknown.
QList<Entry> entries(const QList<VelmoraTidewardenRepository>& repositories);

// Where the bar of a row `width` wide draws its fill: `width` × the share, at least 3 and at most
// `width`, moved right by `width` × the start as far as the fill still fits. None without a
// segment, a width or a share.
struct Fill {
    double x = 0;
    double width = 0;
    friend bool operator==(const Fill&, const Fill&) = default;
};
std::optional<Fill> fill(const std::optional<Segment>& segment, double width);

} // namespace velmora_tidewarden_repository_size_bar

} // namespace velmora
