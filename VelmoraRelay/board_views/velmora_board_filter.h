#pragma once

// What the board page's columns show for a search query and a provider filter, and the header's
// count line. Pure functions of the snapshot; main thread or any thread.

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"
#include "VelmoraRelay/board_views/velmora_board_options.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace velmora {

// A search query as typed. Leading and trailing white space and line breaks do not count; an
// empty query matches everything, any other matches a text that contains it, ignoring case by the
// rules of `locale` (the default locale unless given: a Turkish "İ" lowers to "i", an "I" to "ı").
class VelmoraBoardQuery {
public:
    VelmoraBoardQuery() = default;
    explicit VelmoraBoardQuery(const QString& typed, const QLocale& locale = QLocale());
    bool isEmpty() const { return m_query.isEmpty(); }
    bool matches(const QString& text) const;

private:
    QLocale m_locale;
    QString m_query;
};

struct VelmoraBoardFilter {
    VelmoraBoardQuery query;
    VelmoraBoardProviderFilter provider = VelmoraBoardProviderFilter::all;

    // The provider filter lets the task through and the query is in its title or in its
    // provider's display name.
    bool passes(const VelmoraBoardTask& task) const;
    // The query is in the worktree's name, repository, branch or location.
    bool passes(const VelmoraWorktree& worktree) const;

    // Five sections in lane order, each with its tasks that pass, in their order.
    QList<VelmoraBoardSection> laneSections(const VelmoraBoardSnapshot& snapshot, std::int64_t nowEpochSeconds) const;
    // The inventory's five bucket sections without worktrees that have an inspection issue or do
    // not pass; empty without an inventory. Sections emptied here stay.
    QList<VelmoraWorktreeBucketSection> bucketSections(const VelmoraBoardSnapshot& snapshot) const;
    // The worktrees without evidence or with an inspection issue that pass, in inventory order.
    QList<VelmoraWorktree> unclassifiedWorktrees(const VelmoraBoardSnapshot& snapshot) const;
    // Every task of the snapshot that passes, whatever its lane.
    qsizetype matchingSessionCount(const VelmoraBoardSnapshot& snapshot) const;
    // "%@ OF %@ SESSIONS" in the workflow presentation, "%@ OF %@ WORKTREES" in the buckets one.
    QString headerCountText(const VelmoraBoardSnapshot& snapshot, VelmoraBoardPresentation presentation) const;
};

} // namespace velmora
