#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace velmora {

namespace {

const QString kUnknownRepository = QStringLiteral("Unknown repository");

QStringList components(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

QString VelmoraTidewardenRepository::groupKey(const VelmoraWorktree& worktree)
{
    if (worktree.repositoryID)
        return *worktree.repositoryID;
    return QStringLiteral("legacy:") + worktree.id;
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
    const QStringList parts = components(trimmed);
    return parts.isEmpty() ? trimmed : parts.last();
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
    return precedesWithTotals(a, VelmoraWorktree::sizeTotal(a.worktrees), b, VelmoraWorktree::sizeTotal(b.worktrees));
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
        keyed.push_back({VelmoraWorktree::sizeTotal(repositories.at(i).worktrees), i});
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
    // that the result does not depend on a hash order).
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(worktrees.size());
    QList<QString> keys;
    std::vector<qsizetype> groupOfWorktree(std::size_t(worktrees.size()));
    std::vector<qsizetype> firstOfGroup;
    for (qsizetype i = 0; i < worktrees.size(); ++i) {
        QString key = groupKey(worktrees.at(i));
        auto found = groupOf.constFind(key);
        if (found == groupOf.cend()) {
            found = groupOf.insert(key, keys.size());
            keys << std::move(key);
            firstOfGroup.push_back(0);
        }
        groupOfWorktree[std::size_t(i)] = *found;
        ++firstOfGroup[std::size_t(*found)];
    }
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
    // A group's worktrees are copied once, into its repository, already sorted.
    const auto groupWorktrees = [&](qsizetype group) {
        const auto from = places.begin() + firstOfGroup[std::size_t(group)];
        const auto to = places.begin() + firstOfGroup[std::size_t(group) + 1];
        if (to - from > 1)
            std::stable_sort(from, to, [&](qsizetype a, qsizetype b) {
                return velmora_tidewarden_worktree_order::precedesByFolderName(worktrees.at(a), worktrees.at(b));
            });
        QList<VelmoraWorktree> made;
        made.reserve(to - from);
        for (auto place = from; place != to; ++place)
            made << worktrees.at(*place);
        return made;
    };
    QList<VelmoraTidewardenRepository> list;
    QSet<QString> described;
    for (const VelmoraRepositorySummary& summary : inventory->repositories) {
        described.insert(summary.id);
        const qsizetype group = groupOf.value(summary.id, -1);
        list.append({summary.id, summary.displayName, summary.remoteIdentity,
                     group >= 0 ? groupWorktrees(group) : QList<VelmoraWorktree>(), summary.localPrimaryPath});
    }
    for (qsizetype group = 0; group < keys.size(); ++group) {
        if (described.contains(keys.at(group)))
            continue;
        const VelmoraWorktree& first = worktrees.at(places[std::size_t(firstOfGroup[std::size_t(group)])]);
        list.append({keys.at(group), displayNameFor(first.repository, first.name), first.repository,
                     groupWorktrees(group), std::nullopt});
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

// The "/"-separated pieces of `path`, as views into it.
QList<QStringView> componentViews(QStringView path)
{
    QList<QStringView> parts;
    for (const QStringView part : path.tokenize(u'/', Qt::SkipEmptyParts))
        parts.append(part);
    return parts;
}

// Whether the last `count` pieces of both are the same (both have at least `count`, or neither).
bool sameTail(const QList<QStringView>& a, const QList<QStringView>& b, qsizetype count)
{
    const qsizetype fromA = std::max<qsizetype>(a.size() - count, 0);
    const qsizetype fromB = std::max<qsizetype>(b.size() - count, 0);
    if (a.size() - fromA != b.size() - fromB)
        return false;
    for (qsizetype i = 0; i < a.size() - fromA; ++i) {
        if (a.at(fromA + i) != b.at(fromB + i))
            return false;
    }
    return true;
}

QString joinedTail(const QList<QStringView>& parts, qsizetype count)
{
    QString joined;
    for (qsizetype i = std::max<qsizetype>(parts.size() - count, 0); i < parts.size(); ++i) {
        if (!joined.isEmpty())
            joined += u'/';
        joined += parts.at(i);
    }
    return joined;
}

} // namespace

QHash<QString, QString> VelmoraTidewardenRepository::disambiguatedNames(const QList<VelmoraTidewardenRepository>& repositories)
{
    QHash<QString, QString> labels;
    // Namesake groups in list order, each as the places of its repositories.
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(repositories.size());
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < repositories.size(); ++i) {
        auto found = groupOf.constFind(repositories.at(i).displayName);
        if (found == groupOf.cend()) {
            found = groupOf.insert(repositories.at(i).displayName, groups.size());
            groups.append(QList<qsizetype>());
        }
        groups[*found].append(i);
    }
    qsizetype labelled = 0;
    for (const QList<qsizetype>& group : std::as_const(groups))
        labelled += group.size() < 2 ? 0 : group.size();
    labels.reserve(labelled);
    for (const QList<qsizetype>& group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        // Views into the paths the repositories hold, which outlive them here.
        QList<QList<QStringView>> paths;
        paths.reserve(group.size());
        for (const qsizetype place : group) {
            const VelmoraTidewardenRepository& repository = repositories.at(place);
            if (repository.worktrees.size() == 1)
                paths.append(componentViews(repository.worktrees.first().location));
            else if (repository.localPrimaryPath)
                paths.append(componentViews(*repository.localPrimaryPath));
            else
                paths.append(QList<QStringView>());
        }
        for (qsizetype i = 0; i < group.size(); ++i) {
            const VelmoraTidewardenRepository& repository = repositories.at(group.at(i));
            const QList<QStringView>& own = paths.at(i);
            const qsizetype n = own.size();
            if (n == 0) {
                labels.insert(repository.id, repository.remoteIdentity);
                continue;
            }
            qsizetype length = n;
            if (n >= 3) {
                for (qsizetype k = 2; k <= n - 1; ++k) {
                    bool collides = false;
                    for (qsizetype j = 0; j < group.size() && !collides; ++j) {
                        if (j != i && !paths.at(j).isEmpty() && sameTail(paths.at(j), own, k))
                            collides = true;
                    }
                    if (!collides) {
                        length = k;
                        break;
                    }
                }
            }
            labels.insert(repository.id, joinedTail(own, length));
        }
    }
    return labels;
}

namespace velmora_tidewarden_repository_size_bar {

QHash<QString, Segment> segments(const QList<Entry>& entries)
{
    QList<Entry> kept;
    std::int64_t total = 0;
    for (const Entry& entry : entries) {
        if (!entry.sizeBytes || *entry.sizeBytes < 0)
            continue;
        kept.append(entry);
        // Sizes are below 2^53 each; saturate rather than wrap should a list ever hold enough of them.
        if (__builtin_add_overflow(total, *entry.sizeBytes, &total))
            total = std::numeric_limits<std::int64_t>::max();
    }
    if (total < 1)
        return {};
    QHash<QString, Segment> result;
    double running = 0;
    const double sum = static_cast<double>(total);
    for (const Entry& entry : kept) {
        const double size = static_cast<double>(*entry.sizeBytes);
        result.insert(entry.id, Segment{running / sum, size / sum});
        running += size;
    }
    return result;
}

QList<Entry> entries(const QList<VelmoraTidewardenRepository>& repositories)
{
    QList<Entry> list;
    for (const VelmoraTidewardenRepository& repository : repositories) {
        const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(repository.worktrees);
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
