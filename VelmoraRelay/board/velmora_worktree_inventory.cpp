/*
 * Brings scan findings into a consistent form and carries them to and from JSON. Reading JSON and
 * `sanitized` both end in `VelmoraWorktreeInventory::make`, which holds the rules between the
 * fields; writing applies none of them. Inside `make` the order matters: repeats go before primary
 * checkouts are counted, and the list has its final length before the total and the truncation
 * flag are derived. Normalising an inventory a second time adds nothing to its excluded count,
 * because its primaries are already gone.
 */
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include "VelmoraRelay/board/canonical_text_order.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

constexpr RawValueRow<VelmoraWorktreeInventory::State> kStateRows[] = {
    {VelmoraWorktreeInventory::State::notConfigured, "notConfigured"},
    {VelmoraWorktreeInventory::State::scanning, "scanning"},
    {VelmoraWorktreeInventory::State::ready, "ready"},
    {VelmoraWorktreeInventory::State::failed, "failed"},
};

std::int64_t atLeastZero(std::int64_t value) { return std::max<std::int64_t>(value, 0); }

// Works for types with an `id` usable as a QString. The first item wins even when a later one with
// its id differs elsewhere: ids a, b, a keep the first a and then b. An empty id counts like any
// other, so at most one item without an id survives.
template <class T>
QList<T> firstOfEachID(const QList<T>& items)
{
    QList<T> kept;
    kept.reserve(items.size());
    QSet<QString> seen;
    seen.reserve(items.size());
    for (const T& item : items) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        kept << item;
    }
    return kept;
}

// Absolute paths only, with "." and ".." resolved and no trailing "/", each once, in code-point order.
QStringList standardisedAuthorizationPaths(const QStringList& paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& path : paths) {
        // Relative and empty paths are dropped here, since cleaning a path does not make it
        // absolute.
        if (!path.startsWith(u'/'))
            continue;
        // Cleaned before the check for repeats, so "/a/b/" and "/a/./b" both become "/a/b" and
        // count once. The cleaning works on the text alone: symbolic links are not followed and
        // the folder need not exist.
        const QString standard = QDir::cleanPath(path);
        if (seen.contains(standard))
            continue;
        seen.insert(standard);
        out << standard;
    }
    // A fixed order makes the result independent of the order in which the folders were found,
    // which matters because equality and the hash read this list. Plain QString comparison goes by
    // UTF-16 units and would place characters beyond U+FFFF before some lower ones, such as
    // U+FF5E.
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return compareUnicodeScalars(a, b) < 0; });
    return out;
}

} // namespace

// ---- VelmoraRepositorySummary ----

VelmoraRepositorySummary VelmoraRepositorySummary::make(VelmoraRepositorySummary fields)
{
    VelmoraRepositorySummary r = std::move(fields);
    // Ids that share their first 96 characters become equal here, and an inventory holding them
    // then keeps only the first. The local path passes through unchanged.
    r.id = prefixGraphemes(r.id, maxIdentityCharacters);
    r.displayName = prefixGraphemes(r.displayName, maxIdentityCharacters);
    r.remoteIdentity = prefixGraphemes(r.remoteIdentity, maxRemoteIdentityCharacters);
    return r;
}

VelmoraRepositorySummary VelmoraRepositorySummary::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    return make({
        .id = o.required<QString>("id"),
        .displayName = o.required<QString>("displayName"),
        .remoteIdentity = o.required<QString>("remoteIdentity"),
        .localPrimaryPath = std::nullopt,
    });
}

boost::json::value VelmoraRepositorySummary::toJson(const json::CodingUserInfo& userInfo) const
{
    // The local path stays on this computer.
    return json::ObjectEncoder(userInfo)
        .put("id", id)
        .put("displayName", displayName)
        .put("remoteIdentity", remoteIdentity)
        .take();
}

size_t qHash(const VelmoraRepositorySummary& r, size_t seed) noexcept
{
    // The local path takes part as it does in equality, so a summary that had one no longer equals
    // itself after a trip through JSON.
    seed = qHashMulti(seed, r.id, r.displayName, r.remoteIdentity);
    return hashOptional(seed, r.localPrimaryPath);
}

// ---- VelmoraWorktreeInventory ----

QString rawValue(VelmoraWorktreeInventory::State state) { return rawValueIn(kStateRows, state); }

std::optional<VelmoraWorktreeInventory::State> fromRawValue(std::type_identity<VelmoraWorktreeInventory::State>,
                                                            QStringView text)
{
    return valueForRawIn(kStateRows, text);
}

size_t qHash(VelmoraWorktreeInventory::State state, size_t seed) noexcept { return ::qHash(rawValue(state), seed); }

VelmoraWorktreeInventory VelmoraWorktreeInventory::make(VelmoraWorktreeInventory fields)
{
    VelmoraWorktreeInventory inv = std::move(fields);
    inv.repositories = firstOfEachID(inv.repositories);

    // Repeats go first, so a primary checkout listed twice adds 1 to the excluded count, not 2.
    // When the first item of an id is a primary checkout, a later one with that id is gone too,
    // whatever its bucket.
    const QList<VelmoraWorktree> unique = firstOfEachID(inv.worktrees);
    inv.worktrees.clear();
    inv.worktrees.reserve(unique.size());
    std::int64_t primaries = 0;
    for (const VelmoraWorktree& w : unique) {
        // A worktree without evidence stays in the list, as nothing marks it as a primary
        // checkout.
        if (w.evidence && w.evidence->bucket == VelmoraBoardBucket::primaryCheckout)
            ++primaries;
        else
            inv.worktrees << w;
    }
    // Raised to 0 before the primaries are added, so a negative count cannot cancel them: -3 given
    // with 2 primaries found yields 2, not -1.
    const std::int64_t givenExcluded = atLeastZero(inv.excludedPrimaryCount);
    // Saturating: a count near the 64-bit limit stays there rather than wrapping.
    inv.excludedPrimaryCount = givenExcluded > std::numeric_limits<std::int64_t>::max() - primaries
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : givenExcluded + primaries;
    inv.rootsCount = atLeastZero(inv.rootsCount);
    inv.generatedAtEpochSeconds = atLeastZero(inv.generatedAtEpochSeconds);
    inv.outsideRootCount = atLeastZero(inv.outsideRootCount);
    inv.folderAccessRequiredCount = atLeastZero(inv.folderAccessRequiredCount);
    // Needs the folder-access count already clamped, and thereby lifts a negative issue count as
    // well: -4 issues with 2 folder-access issues become 2.
    inv.scanIssueCount = std::max(inv.scanIssueCount, inv.folderAccessRequiredCount);
    inv.localAuthorizationDirectoryPaths = standardisedAuthorizationPaths(inv.localAuthorizationDirectoryPaths);
    // Counts what is left after repeats and primaries are removed, so a removal alone can mark the
    // inventory truncated: 5 worktrees with a given total of 5 and one primary leave 4 listed, a
    // total of 5 and the flag set.
    const std::int64_t listed = inv.worktrees.size();
    const std::int64_t givenTotal = inv.totalWorktreeCount;
    inv.totalWorktreeCount = std::max(givenTotal, listed);
    // Compares with the total as given, before it was raised: a given 0 with 4 listed becomes a
    // total of 4 and sets no flag. A flag that was already set is never cleared.
    inv.isTruncated = inv.isTruncated || listed < givenTotal;
    inv.message = prefixGraphemes(inv.message, maxMessageCharacters);
    return inv;
}

VelmoraWorktreeInventory VelmoraWorktreeInventory::sanitized(State newState, const QString& newMessage) const
{
    // Works on a copy, so this inventory keeps its own state and message.
    VelmoraWorktreeInventory fields = *this;
    fields.state = newState;
    fields.message = newMessage;
    return make(std::move(fields));
}

VelmoraWorktreeInventory VelmoraWorktreeInventory::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    // The authorization folders are set empty here instead of being looked up, so an inventory
    // that listed some does not equal its copy read back from JSON.
    return make({
        .state = o.required<State>("state"),
        .repositories = o.valueOr<QList<VelmoraRepositorySummary>>("repositories", {}),
        .worktrees = o.required<QList<VelmoraWorktree>>("worktrees"),
        .rootsCount = o.required<std::int64_t>("rootsCount"),
        .generatedAtEpochSeconds = o.required<std::int64_t>("generatedAtEpochSeconds"),
        .excludedPrimaryCount = o.required<std::int64_t>("excludedPrimaryCount"),
        .outsideRootCount = o.required<std::int64_t>("outsideRootCount"),
        .scanIssueCount = o.valueOr<std::int64_t>("scanIssueCount", 0),
        .folderAccessRequiredCount = o.valueOr<std::int64_t>("folderAccessRequiredCount", 0),
        .localAuthorizationDirectoryPaths = {},
        .totalWorktreeCount = o.required<std::int64_t>("totalWorktreeCount"),
        .isTruncated = o.required<bool>("isTruncated"),
        .message = o.required<QString>("message"),
    });
}

// Writes the fields as they stand; an inventory filled in without `make` is written with its
// unclamped counts and uncut message.
boost::json::value VelmoraWorktreeInventory::toJson(const json::CodingUserInfo& userInfo) const
{
    // The authorization folders stay on this computer.
    return json::ObjectEncoder(userInfo)
        .put("state", state)
        .put("repositories", repositories)
        .put("worktrees", worktrees)
        .put("rootsCount", rootsCount)
        .put("generatedAtEpochSeconds", generatedAtEpochSeconds)
        .put("excludedPrimaryCount", excludedPrimaryCount)
        .put("outsideRootCount", outsideRootCount)
        .put("totalWorktreeCount", totalWorktreeCount)
        .put("isTruncated", isTruncated)
        .put("message", message)
        .put("scanIssueCount", scanIssueCount)
        .put("folderAccessRequiredCount", folderAccessRequiredCount)
        .take();
}

// Covers the fields that equality compares, the local folders and the generation time among them,
// so scans with the same findings made at different seconds are different values.
size_t qHash(const VelmoraWorktreeInventory& inv, size_t seed) noexcept
{
    return qHashMulti(seed, inv.state, inv.repositories, inv.worktrees, inv.rootsCount, inv.generatedAtEpochSeconds,
                      inv.excludedPrimaryCount, inv.outsideRootCount, inv.scanIssueCount,
                      inv.folderAccessRequiredCount, inv.localAuthorizationDirectoryPaths, inv.totalWorktreeCount,
                      inv.isTruncated, inv.message);
}

} // namespace velmora
