#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace velmora {

namespace {

const QString kUnknownRepository = QStringLiteral("Unknown repository");

} // namespace

namespace {

constexpr QLatin1StringView kLegacyPrefix("legacy:");

// "legacy:" and `id`, made in one allocation.
QString legacyKey(QStringView id)
{
    QString key;
    key.reserve(kLegacyPrefix.size() + id.size());
    key.append(kLegacyPrefix);
    key.append(id);
    return key;
}

// A group key read without making it: whether it is "legacy:" and the text after that, or the key
// itself. Two keys are equal exactly when their texts are, as a repository id spelled "legacy:x"
// reads as the undescribed worktree "x" does.
struct GroupKeyView {
    bool isLegacy = false;
    QStringView rest;

    static GroupKeyView of(QStringView key)
    {
        if (key.startsWith(kLegacyPrefix))
            return {true, key.sliced(kLegacyPrefix.size())};
        return {false, key};
    }
    static GroupKeyView of(const VelmoraWorktree& worktree)
    {
        return worktree.repositoryID ? of(QStringView(*worktree.repositoryID)) : GroupKeyView{true, worktree.id};
    }
    QString text(const VelmoraWorktree& worktree) const
    {
        if (worktree.repositoryID)
            return *worktree.repositoryID;
        return legacyKey(rest);
    }
    friend bool operator==(const GroupKeyView& a, const GroupKeyView& b)
    {
        return a.isLegacy == b.isLegacy && a.rest == b.rest;
    }
    friend size_t qHash(const GroupKeyView& key, size_t seed = 0) noexcept
    {
        return qHash(key.rest, seed) ^ size_t(key.isLegacy);
    }
};

} // namespace

QString VelmoraTidewardenRepository::groupKey(const VelmoraWorktree& worktree)
{
    return GroupKeyView::of(worktree).text(worktree);
}

QHash<QString, QList<VelmoraWorktree>> VelmoraTidewardenRepository::worktreesByGroupKey(const QList<VelmoraWorktree>& worktrees)
{
    QHash<QString, QList<VelmoraWorktree>> groups;
    for (const VelmoraWorktree& worktree : worktrees)
        groups[groupKey(worktree)].append(worktree);
    return groups;
}

QHash<QString, QList<VelmoraTidewardenRepository>> VelmoraTidewardenRepository::repositoriesByDisplayName(
    const QList<VelmoraTidewardenRepository>& repositories)
{
    QHash<QString, QList<VelmoraTidewardenRepository>> byName;
    for (const VelmoraTidewardenRepository& repository : repositories)
        byName[repository.displayName].append(repository);
    return byName;
}

QString VelmoraTidewardenRepository::displayNameFor(const QString& repository, const std::optional<QString>& fallback)
{
    const QString trimmed = repository.trimmed();
    if (trimmed.isEmpty() || trimmed == kUnknownRepository)
        return fallback.value_or(kUnknownRepository);
    // The last non-empty piece, found from the end without splitting the whole text.
    qsizetype end = trimmed.size();
    while (end > 0 && trimmed.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return trimmed;
    const qsizetype start = trimmed.lastIndexOf(u'/', end - 1) + 1;
    return start == 0 && end == trimmed.size() ? trimmed : trimmed.mid(start, end - start);
}

namespace {

// `precedes` with the two repositories' size totals worked out already.
bool precedesWithTotals(const VelmoraTidewardenRepository& a, const VelmoraWorktreeSizeTotal& aTotal,
                        const VelmoraTidewardenRepository& b, const VelmoraWorktreeSizeTotal& bTotal)
{
    if (aTotal.isUnknown != bTotal.isUnknown)
        return !aTotal.isUnknown;
    if (!aTotal.isUnknown && aTotal.bytes != bTotal.bytes)
        return aTotal.bytes > bTotal.bytes;
    if (a.worktrees.size() != b.worktrees.size())
        return a.worktrees.size() > b.worktrees.size();
    if (a.displayName != b.displayName)
        return velmora_tidewarden_worktree_order::localizedCollator(false).compare(a.displayName, b.displayName) < 0;
    return a.id < b.id;
}

} // namespace

bool VelmoraTidewardenRepository::precedes(const VelmoraTidewardenRepository& a, const VelmoraTidewardenRepository& b)
{
    return precedesWithTotals(a, a.worktrees.sizeTotal(), b, b.worktrees.sizeTotal());
}

void VelmoraTidewardenRepository::sort(QList<VelmoraTidewardenRepository>& repositories)
{
    // Each total once, rather than twice per comparison.
    struct Keyed {
        VelmoraWorktreeSizeTotal total;
        qsizetype index = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(repositories.size()));
    for (qsizetype i = 0; i < repositories.size(); ++i)
        keyed.push_back({repositories.at(i).worktrees.sizeTotal(), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return precedesWithTotals(repositories.at(a.index), a.total, repositories.at(b.index), b.total);
    });
    QList<VelmoraTidewardenRepository> sorted;
    sorted.reserve(repositories.size());
    for (const Keyed& key : keyed)
        sorted.push_back(std::move(repositories[key.index]));
    repositories = std::move(sorted);
}

QList<VelmoraTidewardenRepository> VelmoraTidewardenRepository::repositories(
    const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!inventory)
        return {};
    const QList<VelmoraWorktree>& worktrees = inventory->worktrees;
    // Each worktree's group, the groups numbered in the order their first worktree appears (so
    // that the result does not depend on a hash order). The keys are looked up as views into the
    // worktrees' own texts; a group's key text is made once, for its first worktree.
    QHash<GroupKeyView, qsizetype> groupOf;
    groupOf.reserve(worktrees.size());
    std::vector<qsizetype> groupOfWorktree(std::size_t(worktrees.size()));
    std::vector<qsizetype> firstOfGroup;
    std::vector<qsizetype> firstWorktreeOfGroup;
    for (qsizetype i = 0; i < worktrees.size(); ++i) {
        const GroupKeyView key = GroupKeyView::of(worktrees.at(i));
        auto found = groupOf.constFind(key);
        if (found == groupOf.cend()) {
            found = groupOf.insert(key, qsizetype(firstOfGroup.size()));
            firstOfGroup.push_back(0);
            firstWorktreeOfGroup.push_back(i);
        }
        groupOfWorktree[std::size_t(i)] = *found;
        ++firstOfGroup[std::size_t(*found)];
    }
    const qsizetype groups = qsizetype(firstWorktreeOfGroup.size());
    // The worktrees' places in one flat list, group after group and in inventory order inside a
    // group: counts turned into where each group starts.
    qsizetype start = 0;
    for (qsizetype& first : firstOfGroup)
        start += std::exchange(first, start);
    firstOfGroup.push_back(start);
    std::vector<qsizetype> places(std::size_t(worktrees.size()));
    {
        std::vector<qsizetype> next(firstOfGroup.begin(), firstOfGroup.end() - 1);
        for (qsizetype i = 0; i < worktrees.size(); ++i)
            places[std::size_t(next[std::size_t(groupOfWorktree[std::size_t(i)])]++)] = i;
    }
    // Each group's places sorted in place; a repository reads its group's stretch of them, from
    // the inventory's own list.
    for (qsizetype group = 0; group < groups; ++group) {
        const auto from = places.begin() + firstOfGroup[std::size_t(group)];
        const auto to = places.begin() + firstOfGroup[std::size_t(group) + 1];
        if (to - from > 1)
            std::stable_sort(from, to, [&](qsizetype a, qsizetype b) {
                return velmora_tidewarden_worktree_order::precedesByFolderName(worktrees.at(a), worktrees.at(b));
            });
    }
    const QList<qsizetype> shared(places.begin(), places.end());
    const auto groupWorktrees = [&](qsizetype group) {
        const qsizetype from = firstOfGroup[std::size_t(group)];
        return VelmoraWorktreePlaces(worktrees, shared, from, firstOfGroup[std::size_t(group) + 1] - from);
    };
    QList<VelmoraTidewardenRepository> list;
    list.reserve(inventory->repositories.size() + groups);
    std::vector<bool> described(std::size_t(groups), false);
    for (const VelmoraRepositorySummary& summary : inventory->repositories) {
        const qsizetype group = groupOf.value(GroupKeyView::of(QStringView(summary.id)), -1);
        if (group >= 0)
            described[std::size_t(group)] = true;
        list.append({summary.id, summary.displayName, summary.remoteIdentity,
                     group >= 0 ? groupWorktrees(group) : VelmoraWorktreePlaces(), summary.localPrimaryPath});
    }
    for (qsizetype group = 0; group < groups; ++group) {
        if (described[std::size_t(group)])
            continue;
        const VelmoraWorktree& first = worktrees.at(shared[firstOfGroup[std::size_t(group)]]);
        const VelmoraWorktree& keyed = worktrees.at(firstWorktreeOfGroup[std::size_t(group)]);
        list.append({GroupKeyView::of(keyed).text(keyed), displayNameFor(first.repository, first.name),
                     first.repository, groupWorktrees(group), std::nullopt});
    }
    sort(list);
    return list;
}

QList<VelmoraTidewardenRepository> VelmoraTidewardenRepository::repositoriesWithWorktrees(
    const std::optional<VelmoraWorktreeInventory>& inventory)
{
    QList<VelmoraTidewardenRepository> list = repositories(inventory);
    list.removeIf([](const VelmoraTidewardenRepository& repository) { return repository.worktrees.isEmpty(); });
    return list;
}

std::optional<QString> VelmoraTidewardenRepository::validSelection(const std::optional<QString>& selected,
                                                                     const QList<VelmoraTidewardenRepository>& repositories)
{
    if (!selected)
        return std::nullopt;
    for (const VelmoraTidewardenRepository& repository : repositories) {
        if (repository.id == *selected)
            return selected;
    }
    return std::nullopt;
}

namespace {

// A namesake's path, as a stretch of the pieces cut from its text (none without a path).
struct NamesakePath {
    qsizetype repository = 0;
    const QString* text = nullptr;
    qsizetype from = 0;
    qsizetype count = 0;
};

// The path a namesake is told apart by: its one worktree's location, else its primary path.
const QString* namesakePathText(const VelmoraTidewardenRepository& repository)
{
    if (repository.worktrees.size() == 1)
        return &repository.worktrees.first().location;
    if (repository.localPrimaryPath)
        return &*repository.localPrimaryPath;
    return nullptr;
}

// The non-empty "/"-separated pieces of `text`, as views into it. A plain scan: the pieces are short,
// and a search call per piece cost more than the scan.
void appendPieces(const QString& text, std::vector<QStringView>& pieces)
{
    const QChar* const end = text.constData() + text.size();
    const QChar* from = text.constData();
    for (const QChar* at = from; at != end; ++at) {
        if (*at == u'/') {
            if (at != from)
                pieces.emplace_back(from, at - from);
            from = at + 1;
        }
    }
    if (from != end)
        pieces.emplace_back(from, end - from);
}

// The last `length` pieces of `path`, joined by "/". The text itself, or one cut of it, when its
// pieces stand there one "/" apart.
QString pathTail(const NamesakePath& path, const std::vector<QStringView>& pieces, qsizetype length)
{
    const auto first = pieces.begin() + path.from + path.count - length;
    const auto last = pieces.begin() + path.from + path.count;
    qsizetype joinedSize = length - 1;
    for (auto piece = first; piece != last; ++piece)
        joinedSize += piece->size();
    const QChar* begin = first->data();
    const QChar* end = (last - 1)->data() + (last - 1)->size();
    if (end - begin == joinedSize) {
        if (begin == path.text->constData() && end - begin == path.text->size())
            return *path.text;
        return QString(begin, end - begin);
    }
    QString joined;
    joined.reserve(joinedSize);
    for (auto piece = first; piece != last; ++piece) {
        if (piece != first)
            joined += u'/';
        joined += *piece;
    }
    return joined;
}

} // namespace

// Named rather than anonymous: the captions' state below holds them.
namespace velmora_tidewarden_namesakes {

// The repositories' namesake groups, numbered in list order by views into the names the list
// holds, and their places group after group.
struct NamesakeGroups {
    std::vector<qsizetype> groupOfRepository;
    // Where each group starts among `places`, then where the last one ends.
    std::vector<qsizetype> firstOfGroup;
    std::vector<qsizetype> places;
    // The repositories in groups of two or more.
    qsizetype labelled = 0;

    explicit NamesakeGroups(const QList<VelmoraTidewardenRepository>& repositories)
        : groupOfRepository(std::size_t(repositories.size()))
    {
        QHash<QStringView, qsizetype> groupOf;
        groupOf.reserve(repositories.size());
        for (qsizetype i = 0; i < repositories.size(); ++i) {
            const QStringView name = repositories.at(i).displayName;
            auto found = groupOf.constFind(name);
            if (found == groupOf.cend()) {
                found = groupOf.insert(name, qsizetype(firstOfGroup.size()));
                firstOfGroup.push_back(0);
            }
            groupOfRepository[std::size_t(i)] = *found;
            ++firstOfGroup[std::size_t(*found)];
        }
        for (const qsizetype size : firstOfGroup)
            labelled += size < 2 ? 0 : size;
        // Counts turned into where each group starts.
        qsizetype start = 0;
        for (qsizetype& first : firstOfGroup)
            start += std::exchange(first, start);
        firstOfGroup.push_back(start);
        places.resize(std::size_t(repositories.size()));
        std::vector<qsizetype> next(firstOfGroup.begin(), firstOfGroup.end() - 1);
        for (qsizetype i = 0; i < repositories.size(); ++i)
            places[std::size_t(next[std::size_t(groupOfRepository[std::size_t(i)])]++)] = i;
    }

    qsizetype size(qsizetype group) const
    {
        return firstOfGroup[std::size_t(group) + 1] - firstOfGroup[std::size_t(group)];
    }
};

// Labels one namesake group at a time, its buffers reused from group to group.
class NamesakeLabeller {
public:
    // Hands `label(place, text)` the label of each repository of the group of `groups` numbered
    // `group`, for a group of two or more.
    template <class Label>
    void label(const QList<VelmoraTidewardenRepository>& repositories, const NamesakeGroups& groups, qsizetype group,
               Label label)
    {
        const qsizetype from = groups.firstOfGroup[std::size_t(group)];
        const qsizetype to = groups.firstOfGroup[std::size_t(group) + 1];
        pieces.clear();
        paths.clear();
        bool deep = false;
        for (qsizetype place = from; place < to; ++place) {
            const qsizetype at = groups.places[std::size_t(place)];
            NamesakePath path{at, namesakePathText(repositories.at(at)), qsizetype(pieces.size()), 0};
            if (path.text)
                appendPieces(*path.text, pieces);
            path.count = qsizetype(pieces.size()) - path.from;
            deep = deep || path.count >= 3;
            paths.push_back(path);
        }
        // The most pieces each path shares at its end with another path of the group. Only paths of
        // three or more pieces look for a tail shorter than themselves.
        shared.assign(paths.size(), 0);
        if (deep) {
            order.clear();
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (paths[i].count > 0)
                    order.push_back(qsizetype(i));
            }
            std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return backwards(a, b); });
            for (std::size_t i = 1; i < order.size(); ++i) {
                const qsizetype common = sharedTail(order[i - 1], order[i]);
                qsizetype& before = shared[std::size_t(order[i - 1])];
                qsizetype& after = shared[std::size_t(order[i])];
                before = std::max(before, common);
                after = std::max(after, common);
            }
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const NamesakePath& path = paths[i];
            if (path.count == 0) {
                label(path.repository, repositories.at(path.repository).remoteIdentity);
                continue;
            }
            // The shortest tail of at least two pieces that no other path ends with, else the whole path.
            qsizetype length = path.count;
            if (path.count >= 3)
                length = std::min(std::max<qsizetype>(2, shared[i] + 1), path.count);
            label(path.repository, pathTail(path, pieces, length));
        }
    }

private:
    // Ordered by their pieces from the last one back, so that the longest tail a path shares with
    // any other is the one it shares with a neighbour.
    bool backwards(qsizetype a, qsizetype b) const
    {
        const NamesakePath& pa = paths[std::size_t(a)];
        const NamesakePath& pb = paths[std::size_t(b)];
        for (qsizetype i = 1; i <= pa.count && i <= pb.count; ++i) {
            const int compared =
                pieces[std::size_t(pa.from + pa.count - i)].compare(pieces[std::size_t(pb.from + pb.count - i)]);
            if (compared != 0)
                return compared < 0;
        }
        return pa.count < pb.count;
    }

    qsizetype sharedTail(qsizetype a, qsizetype b) const
    {
        const NamesakePath& pa = paths[std::size_t(a)];
        const NamesakePath& pb = paths[std::size_t(b)];
        qsizetype i = 0;
        while (i < pa.count && i < pb.count
               && pieces[std::size_t(pa.from + pa.count - 1 - i)] == pieces[std::size_t(pb.from + pb.count - 1 - i)])
            ++i;
        return i;
    }

    std::vector<QStringView> pieces;
    std::vector<NamesakePath> paths;
    std::vector<qsizetype> order;
    std::vector<qsizetype> shared;
};

} // namespace velmora_tidewarden_namesakes

using velmora_tidewarden_namesakes::NamesakeGroups;
using velmora_tidewarden_namesakes::NamesakeLabeller;

QHash<QString, QString> VelmoraTidewardenRepository::disambiguatedNames(const QList<VelmoraTidewardenRepository>& repositories)
{
    const NamesakeGroups groups(repositories);
    if (groups.labelled == 0)
        return {};
    QHash<QString, QString> labels;
    labels.reserve(groups.labelled);
    NamesakeLabeller labeller;
    for (qsizetype group = 0; group + 1 < qsizetype(groups.firstOfGroup.size()); ++group) {
        if (groups.size(group) >= 2)
            labeller.label(repositories, groups, group,
                           [&](qsizetype place, QString text) { labels.insert(repositories.at(place).id, std::move(text)); });
    }
    return labels;
}

// What the captions worked out so far: the groups once any caption is asked for, each group's
// captions once one of its repositories' is.
struct VelmoraTidewardenNamesakeCaptions::Worked {
    QList<VelmoraTidewardenRepository> repositories;
    std::optional<NamesakeGroups> groups;
    std::vector<bool> isGroupLabelled;
    std::vector<std::optional<QString>> captions;
    NamesakeLabeller labeller;
};

VelmoraTidewardenNamesakeCaptions::VelmoraTidewardenNamesakeCaptions(QList<VelmoraTidewardenRepository> repositories)
    : m_worked(std::make_shared<Worked>())
{
    m_worked->repositories = std::move(repositories);
}

bool VelmoraTidewardenNamesakeCaptions::reads(const QList<VelmoraTidewardenRepository>& repositories) const
{
    const QList<VelmoraTidewardenRepository>& own = m_worked ? m_worked->repositories : QList<VelmoraTidewardenRepository>();
    return own.size() == repositories.size() && (own.isEmpty() || own.constData() == repositories.constData());
}

std::optional<QString> VelmoraTidewardenNamesakeCaptions::caption(qsizetype place) const
{
    if (!m_worked || place < 0 || place >= m_worked->repositories.size())
        return std::nullopt;
    Worked& worked = *m_worked;
    if (!worked.groups) {
        worked.groups.emplace(worked.repositories);
        worked.isGroupLabelled.assign(worked.groups->firstOfGroup.size() - 1, false);
        worked.captions.resize(std::size_t(worked.repositories.size()));
    }
    const qsizetype group = worked.groups->groupOfRepository[std::size_t(place)];
    if (worked.groups->size(group) < 2)
        return std::nullopt;
    if (!worked.isGroupLabelled[std::size_t(group)]) {
        worked.labeller.label(worked.repositories, *worked.groups, group,
                              [&](qsizetype at, QString text) { worked.captions[std::size_t(at)] = std::move(text); });
        worked.isGroupLabelled[std::size_t(group)] = true;
    }
    return worked.captions[std::size_t(place)];
}

namespace velmora_tidewarden_repository_size_bar {

QHash<QString, Segment> segments(const QList<Entry>& entries)
{
    const auto isSized = [](const Entry& entry) { return entry.sizeBytes && *entry.sizeBytes >= 0; };
    std::int64_t total = 0;
    qsizetype sized = 0;
    for (const Entry& entry : entries) {
        if (!isSized(entry))
            continue;
        ++sized;
        // Sizes are below 2^53 each; saturate rather than wrap should a list ever hold enough of them.
        if (__builtin_add_overflow(total, *entry.sizeBytes, &total))
            total = std::numeric_limits<std::int64_t>::max();
    }
    if (total < 1)
        return {};
    QHash<QString, Segment> result;
    result.reserve(sized);
    double running = 0;
    const double sum = static_cast<double>(total);
    for (const Entry& entry : entries) {
        if (!isSized(entry))
            continue;
        const double size = static_cast<double>(*entry.sizeBytes);
        result.insert(entry.id, Segment{running / sum, size / sum});
        running += size;
    }
    return result;
}

QList<Entry> entries(const QList<VelmoraTidewardenRepository>& repositories)
{
    QList<Entry> list;
    list.reserve(repositories.size());
    for (const VelmoraTidewardenRepository& repository : repositories) {
        const VelmoraWorktreeSizeTotal total = repository.worktrees.sizeTotal();
        list.append({repository.id, total.isUnknown ? std::nullopt : std::optional<std::int64_t>(total.bytes)});
    }
    return list;
}

std::optional<Fill> fill(const std::optional<Segment>& segment, double width)
{
    if (!segment || !(width > 0) || !(segment->widthFraction > 0))
        return std::nullopt;
    const double fillWidth = std::clamp(width * segment->widthFraction, std::min(3.0, width), width);
    const double x = std::clamp(width * segment->startFraction, 0.0, width - fillWidth);
    return Fill{x, fillWidth};
}

} // namespace velmora_tidewarden_repository_size_bar

} // namespace velmora
