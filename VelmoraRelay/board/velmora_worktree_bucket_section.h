#pragma once

#include "VelmoraRelay/board/velmora_worktree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <iterator>

namespace velmora {

struct VelmoraWorktreeSizeTotal;

// One clean-up bucket of the board with its worktrees, in display order. A section does not copy
// its worktrees: it holds the list they come from (an implicitly shared list, so holding it costs
// one reference and a later change of the inventory gives the inventory a list of its own instead
// of showing through) and the worktrees' places in it. Sections are plain values.
class VelmoraWorktreeBucketSection {
public:
    VelmoraBoardBucket bucket = VelmoraBoardBucket::blocked;

    VelmoraWorktreeBucketSection() = default;
    // A section of exactly these worktrees, in this order.
    VelmoraWorktreeBucketSection(VelmoraBoardBucket bucket, QList<VelmoraWorktree> worktrees);
    // A section of the worktrees of `source` at `places`, in that order; every place lies within
    // `source`.
    VelmoraWorktreeBucketSection(VelmoraBoardBucket bucket, QList<VelmoraWorktree> source, QList<qsizetype> places);

    // Reads the section's worktrees in display order.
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
        friend class VelmoraWorktreeBucketSection;
        const_iterator(const VelmoraWorktree* source, const qsizetype* place) : m_source(source), m_place(place) {}
        const VelmoraWorktree* m_source = nullptr;
        const qsizetype* m_place = nullptr;
    };

    const_iterator begin() const { return {m_source.constData(), m_places.constData()}; }
    const_iterator end() const { return {m_source.constData(), m_places.constData() + m_places.size()}; }
    qsizetype size() const { return m_places.size(); }
    bool isEmpty() const { return m_places.isEmpty(); }
    // The worktree at `index` in display order (0 <= index < size()).
    const VelmoraWorktree& at(qsizetype index) const { return m_source[m_places[index]]; }
    // A copy of the section's worktrees in display order.
    QList<VelmoraWorktree> worktrees() const;

    // Leaves out the worktrees for which `excluded` holds; the others keep their order.
    template <class Predicate>
    void removeIf(Predicate excluded)
    {
        m_places.removeIf([&](qsizetype place) { return excluded(m_source[place]); });
    }

    // The disk usage of the section's worktrees (see `VelmoraWorktree::sizeTotal`).
    VelmoraWorktreeSizeTotal sizeTotal() const;
    // The status badges of the first worktree that every worktree of the section has, in the first
    // worktree's order; empty for an empty section.
    QStringList sharedFacts() const;
    // The worktree's badges that are not shared facts, in badge order. Each call works out the
    // shared facts anew: the cards of a whole section take them from one `VelmoraWorktreeSectionFacts`.
    QStringList distinctFacts(const VelmoraWorktree& worktree) const;
    // The evidence records of the worktrees in order, each distinct record once.
    QList<VelmoraTidewardenEvidence> distinctEvidence() const;
    // The bucket's localized explanation, then one paragraph (label, line break, note) per distinct
    // evidence record, numbered "1. ", "2. " ... when there are two or more; joined by blank lines.
    QString helpText() const;

    // Equal buckets and equal worktrees in the same order, wherever they are held.
    friend bool operator==(const VelmoraWorktreeBucketSection& a, const VelmoraWorktreeBucketSection& b);

private:
    QList<VelmoraWorktree> m_source;
    QList<qsizetype> m_places;
};

// A section's shared facts, worked out once for all of its cards (reading every worktree's badges
// per card would make a section's cards cost the square of its size).
class VelmoraWorktreeSectionFacts {
public:
    VelmoraWorktreeSectionFacts() = default;
    explicit VelmoraWorktreeSectionFacts(const VelmoraWorktreeBucketSection& section) : m_shared(section.sharedFacts()) {}

    // See `VelmoraWorktreeBucketSection::sharedFacts`.
    const QStringList& shared() const { return m_shared; }
    // See `VelmoraWorktreeBucketSection::distinctFacts`.
    QStringList distinct(const VelmoraWorktree& worktree) const;

private:
    QStringList m_shared;
};

} // namespace velmora
