/*
 * Builds selections of worktrees from a source list and places in it, and copies or compares them
 * through their iterators. The places are checked by assertions only, so in builds without
 * assertions the caller alone keeps them within the source.
 */
#include "VelmoraRelay/board/velmora_worktree_places.h"

#include <algorithm>
#include <numeric>

namespace velmora {

// The count is read from `m_source`, as the parameter has been moved from by then; `m_source` must
// therefore stay declared before `m_count`.
VelmoraWorktreePlaces::VelmoraWorktreePlaces(QList<VelmoraWorktree> worktrees)
    : m_source(std::move(worktrees)), m_count(m_source.size())
{
    m_places.resize(m_source.size());
    // Three worktrees get the places 0, 1, 2.
    std::iota(m_places.begin(), m_places.end(), qsizetype(0));
}

VelmoraWorktreePlaces::VelmoraWorktreePlaces(QList<VelmoraWorktree> source, QList<qsizetype> places)
    : m_source(std::move(source)), m_places(std::move(places)), m_count(m_places.size())
{
    Q_ASSERT(std::all_of(m_places.cbegin(), m_places.cend(),
                         [&](qsizetype place) { return place >= 0 && place < m_source.size(); }));
}

VelmoraWorktreePlaces::VelmoraWorktreePlaces(QList<VelmoraWorktree> source, QList<qsizetype> places, qsizetype from,
                                             qsizetype count)
    : m_source(std::move(source)), m_places(std::move(places)), m_from(from), m_count(count)
{
    Q_ASSERT(from >= 0 && count >= 0 && from + count <= m_places.size());
    Q_ASSERT(std::all_of(m_places.cbegin() + from, m_places.cbegin() + from + count,
                         [&](qsizetype place) { return place >= 0 && place < m_source.size(); }));
}

QList<VelmoraWorktree> VelmoraWorktreePlaces::toList() const
{
    return QList<VelmoraWorktree>(begin(), end());
}

bool operator==(const VelmoraWorktreePlaces& a, const VelmoraWorktreePlaces& b)
{
    // Both `std::equal` calls below take no end for `b`, so they rely on equal sizes to stay in
    // range.
    if (a.size() != b.size())
        return false;
    // Equal places in the same shared list settle it without comparing worktrees. Failing this
    // proves nothing, since different places or lists can hold equal worktrees, so the
    // element-wise comparison follows.
    if (a.m_source.constData() == b.m_source.constData()
        && std::equal(a.m_places.cbegin() + a.m_from, a.m_places.cbegin() + a.m_from + a.m_count,
                      b.m_places.cbegin() + b.m_from))
        return true;
    return std::equal(a.begin(), a.end(), b.begin());
}

} // namespace velmora
