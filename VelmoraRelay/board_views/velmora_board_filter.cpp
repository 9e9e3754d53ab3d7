/*
 * Narrows a board snapshot to what a typed query and a provider choice let through. The two
 * passes() overloads, one for tasks and one for worktrees, are the test behind both the column
 * lists and the header counts, so a change to either shifts them together. The lists start from
 * sections the snapshot or its inventory builds and are then trimmed. No result is kept here: each
 * call works on the snapshot it is given.
 */
#include "VelmoraRelay/board_views/velmora_board_filter.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

// The typed text is trimmed and lowered once here, so matches() has to lower only the text it
// looks in, with the same locale. Input of nothing but spaces becomes an empty query.
VelmoraBoardQuery::VelmoraBoardQuery(const QString& typed, const QLocale& locale)
    : m_locale(locale), m_query(locale.toLower(typed.trimmed()))
{
}

bool VelmoraBoardQuery::matches(const QString& text) const
{
    return m_query.isEmpty() || m_locale.toLower(text).contains(m_query);
}

bool VelmoraBoardFilter::passes(const VelmoraBoardTask& task) const
{
    // With a filter other than `all`, a choice that maps to no provider rejects every task instead
    // of letting them through.
    if (const auto wanted = velmora_board_options::provider(provider); provider != VelmoraBoardProviderFilter::all
                                                                        && (!wanted || *wanted != task.task.provider))
        return false;
    return query.isEmpty() || query.matches(task.task.title) || query.matches(agent_provider::displayName(task.task.provider));
}

bool VelmoraBoardFilter::passes(const VelmoraWorktree& worktree) const
{
    return query.isEmpty() || query.matches(worktree.name) || query.matches(worktree.repository)
           || (worktree.branch && query.matches(*worktree.branch)) || query.matches(worktree.location);
}

QList<VelmoraBoardSection> VelmoraBoardFilter::laneSections(const VelmoraBoardSnapshot& snapshot,
                                                            std::int64_t nowEpochSeconds) const
{
    QList<VelmoraBoardSection> sections = snapshot.laneSections(nowEpochSeconds);
    for (VelmoraBoardSection& section : sections)
        section.tasks.removeIf([this](const VelmoraBoardTask& task) { return !passes(task); });
    return sections;
}

QList<VelmoraWorktreeBucketSection> VelmoraBoardFilter::bucketSections(const VelmoraBoardSnapshot& snapshot) const
{
    if (!snapshot.worktreeInventory)
        return {};
    QList<VelmoraWorktreeBucketSection> sections = snapshot.worktreeInventory->bucketSections();
    // Worktrees with an inspection issue are dropped even when the query matches;
    // unclassifiedWorktrees() picks them up, so they are not listed twice.
    for (VelmoraWorktreeBucketSection& section : sections)
        section.removeIf(
            [this](const VelmoraWorktree& worktree) { return worktree.inspectionIssue || !passes(worktree); });
    return sections;
}

QList<VelmoraWorktree> VelmoraBoardFilter::unclassifiedWorktrees(const VelmoraBoardSnapshot& snapshot) const
{
    QList<VelmoraWorktree> unclassified;
    if (!snapshot.worktreeInventory)
        return unclassified;
    for (const VelmoraWorktree& worktree : snapshot.worktreeInventory->worktrees) {
        if ((!worktree.evidence || worktree.inspectionIssue) && passes(worktree))
            unclassified << worktree;
    }
    return unclassified;
}

qsizetype VelmoraBoardFilter::matchingSessionCount(const VelmoraBoardSnapshot& snapshot) const
{
    qsizetype count = 0;
    for (const VelmoraBoardTask& task : snapshot.tasks)
        count += passes(task) ? 1 : 0;
    return count;
}

QString VelmoraBoardFilter::headerCountText(const VelmoraBoardSnapshot& snapshot,
                                            VelmoraBoardPresentation presentation) const
{
    // Plain decimal digits, never grouped.
    if (presentation == VelmoraBoardPresentation::workflow)
        return localizedFormat(u"%@ OF %@ SESSIONS", {QString::number(matchingSessionCount(snapshot)),
                                                      QString::number(snapshot.tasks.size())});
    // The two numbers have different sources: `shown` counts listed worktrees that pass, `total`
    // is the inventory's own figure. With 200 listed out of 350 and no query, the text reads "200
    // OF 350 WORKTREES".
    qsizetype shown = 0;
    std::int64_t total = 0;
    if (snapshot.worktreeInventory) {
        for (const VelmoraWorktree& worktree : snapshot.worktreeInventory->worktrees)
            shown += passes(worktree) ? 1 : 0;
        total = snapshot.worktreeInventory->totalWorktreeCount;
    }
    return localizedFormat(u"%@ OF %@ WORKTREES", {QString::number(shown), QString::number(total)});
}

} // namespace velmora
