#pragma once

#include "VelmoraRelay/board/velmora_worktree.h"

#include <QList>

#include <cstddef>
#include <iterator>

namespace velmora {

struct VelmoraWorktreeSizeTotal;

// Some worktrees of a list, in an order of their own, without copying them: the list they come from
// (an implicitly shared list, so holding it costs one reference and a later change of the inventory
// gives the inventory a list of its own instead of showing through) and the worktrees' places in it.
// Many of them can share one list of places, each reading its own stretch of it. Plain values.
class VelmoraWorktreePlaces {
public:
    VelmoraWorktreePlaces() = default;
    // Exactly these worktrees, in this order (also from a list, as a list of worktrees would be).
    VelmoraWorktreePlaces(QList<VelmoraWorktree> worktrees);
    // The worktrees of `source` at `places`, in that order; every place lies within `source`.
    VelmoraWorktreePlaces(QList<VelmoraWorktree> source, QList<qsizetype> places);
    // The worktrees of `source` at the `count` places of `places` from `from` on.
    VelmoraWorktreePlaces(QList<VelmoraWorktree> source, QList<qsizetype> places, qsizetype from, qsizetype count);

    // Reads the worktrees in their order.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = VelmoraWorktree;
        using difference_type = std::ptrdiff_t;
        using pointer = const VelmoraWorktree*;
        using reference = const VelmoraWorktree&;

        const_iterator() = default;
        reference operator*() const { return m_source[*m_place]; }
        pointer operator->() const { return &m_source[*m_place]; }
        reference operator[](difference_type n) const { return m_source[m_place[n]]; }
        const_iterator& operator++() { ++m_place; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++m_place; return was; }
        const_iterator& operator--() { --m_place; return *this; }
        const_iterator operator--(int) { const_iterator was = *this; --m_place; return was; }
        const_iterator& operator+=(difference_type n) { m_place += n; return *this; }
        const_iterator& operator-=(difference_type n) { m_place -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_place - b.m_place; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_place == b.m_place; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_place <=> b.m_place; }

    private:
        friend class VelmoraWorktreePlaces;
        const_iterator(const VelmoraWorktree* source, const qsizetype* place) : m_source(source), m_place(place) {}
        const VelmoraWorktree* m_source = nullptr;
        const qsizetype* m_place = nullptr;
    };

    const_iterator begin() const { return {m_source.constData(), m_places.constData() + m_from}; }
    const_iterator end() const { return {m_source.constData(), m_places.constData() + m_from + m_count}; }
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The worktree at `index` in their order (0 <= index < size()).
    const VelmoraWorktree& at(qsizetype index) const { return m_source[m_places[m_from + index]]; }
    const VelmoraWorktree& first() const { return at(0); }
    // A copy of the worktrees in their order.
    QList<VelmoraWorktree> toList() const;

    // Leaves out the worktrees for which `excluded` holds; the others keep their order.
    template <class Predicate>
    void removeIf(Predicate excluded)
    {
        if (m_from != 0 || m_count != m_places.size())
            m_places = m_places.mid(m_from, m_count);
        m_from = 0;
        m_places.removeIf([&](qsizetype place) { return excluded(m_source[place]); });
        m_count = m_places.size();
    }

    // The disk usage of the worktrees (see `VelmoraWorktree::sizeTotal`).
    VelmoraWorktreeSizeTotal sizeTotal() const;

    // The same stretch of the same places in the same list: equal without reading a worktree. Places
    // made apart from each other are never the same, whatever they hold.
    bool isSameStretchAs(const VelmoraWorktreePlaces& other) const
    {
        return m_source.constData() == other.m_source.constData() && m_places.constData() == other.m_places.constData()
               && m_from == other.m_from && m_count == other.m_count;
    }

    // Equal worktrees in the same order, wherever they are held.
    friend bool operator==(const VelmoraWorktreePlaces& a, const VelmoraWorktreePlaces& b);

private:
    QList<VelmoraWorktree> m_source;
    QList<qsizetype> m_places;
    qsizetype m_from = 0;
    qsizetype m_count = 0;
};

} // namespace velmora
