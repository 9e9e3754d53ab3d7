/*
 * Holds the raw values, JSON form, hashes and time-dependent reading of a reset credits snapshot.
 * The stored availability is what was known at generation; effectiveAvailability turns a current
 * snapshot stale once its listed credits have all expired, and upcomingExpiryEpochSeconds builds
 * on that answer. Both treat a credit as expired from its expiry second onward, so the two agree
 * at the boundary.
 */
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"

#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

#include <algorithm>
#include <iterator>
#include <limits>

namespace velmora {

namespace {

// Raw values, parsing and the list of cases all read this table, so a new enumerator needs a row
// here to take part in them. The texts also appear in encoded snapshots; changing one changes what
// can be decoded.
constexpr RawValueRow<CodexResetCreditsAvailability> kCreditsAvailabilityRows[] = {
    {CodexResetCreditsAvailability::current, "current"},
    {CodexResetCreditsAvailability::stale, "stale"},
    {CodexResetCreditsAvailability::unavailable, "unavailable"},
    {CodexResetCreditsAvailability::unsupported, "unsupported"},
    {CodexResetCreditsAvailability::error, "error"},
};

} // namespace

QString rawValue(CodexResetCreditsAvailability availability) { return rawValueIn(kCreditsAvailabilityRows, availability); }

std::optional<CodexResetCreditsAvailability> fromRawValue(std::type_identity<CodexResetCreditsAvailability>,
                                                          QStringView text)
{
    return valueForRawIn(kCreditsAvailabilityRows, text);
}

size_t qHash(CodexResetCreditsAvailability availability, size_t seed) noexcept
{
    return ::qHash(rawValue(availability), seed);
}

namespace codex_reset_credits_availability {

const QList<CodexResetCreditsAvailability>& allCases()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<CodexResetCreditsAvailability> cases = allCasesIn(kCreditsAvailabilityRows);
    return cases;
}

std::optional<CodexResetCreditsAvailability> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<CodexResetCreditsAvailability>{}, text);
}

} // namespace codex_reset_credits_availability

// ---- CodexResetCredit ----

std::int64_t CodexResetCredit::effectiveExpiryEpochSeconds() const
{
    // A credit without an expiry gets the largest 64-bit value. It then sorts after dated credits
    // and does not count as expired at any ordinary moment, without a special case in the callers.
    return expiresAtEpochSeconds.value_or(std::numeric_limits<std::int64_t>::max());
}

CodexResetCredit CodexResetCredit::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexResetCredit credit;
    credit.grantedAtEpochSeconds = o.required<std::int64_t>("grantedAtEpochSeconds");
    credit.expiresAtEpochSeconds = o.optional<std::int64_t>("expiresAtEpochSeconds");
    credit.title = o.optional<QString>("title");
    credit.description = o.optional<QString>("description");
    return credit;
}

boost::json::value CodexResetCredit::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    // Keys must stay the same as those read by fromJson, or an encoded credit no longer decodes to
    // an equal one.
    e.put("grantedAtEpochSeconds", grantedAtEpochSeconds);
    e.putIfPresent("expiresAtEpochSeconds", expiresAtEpochSeconds);
    e.putIfPresent("title", title);
    e.putIfPresent("description", description);
    return e.take();
}

size_t qHash(const CodexResetCredit& credit, size_t seed) noexcept
{
    seed = qHashMulti(seed, credit.grantedAtEpochSeconds);
    seed = hashOptional(seed, credit.expiresAtEpochSeconds);
    seed = hashOptional(seed, credit.title);
    return hashOptional(seed, credit.description);
}

// ---- CodexResetCreditsSnapshot ----

bool CodexResetCreditsSnapshot::matchesContent(const std::optional<CodexResetCreditsSnapshot>& other) const
{
    // The generation time is left out of the comparison below, so two readings that differ only in
    // when they were taken match. No other snapshot is no match.
    if (!other)
        return false;
    return availableCount == other->availableCount && credits == other->credits
        && availability == other->availability && source == other->source && message == other->message;
}

CodexResetCreditsAvailability CodexResetCreditsSnapshot::effectiveAvailability(std::int64_t epochSeconds) const
{
    // Only a current snapshot can change with time; every other stored state is returned as it is.
    if (availability != CodexResetCreditsAvailability::current)
        return availability;
    // Without rows there is no expiry to judge by, so the snapshot stays current whatever the
    // moment.
    if (!credits || credits->isEmpty())
        return CodexResetCreditsAvailability::current;
    // One unexpired credit is enough to stay current. With expiries 100 and 200 the snapshot is
    // current at 150 and stale at 200, because an expiry equal to the moment counts as passed.
    const bool allExpired = std::all_of(credits->cbegin(), credits->cend(), [&](const CodexResetCredit& credit) {
        return credit.effectiveExpiryEpochSeconds() <= epochSeconds;
    });
    return allExpired ? CodexResetCreditsAvailability::stale : CodexResetCreditsAvailability::current;
}

// Gives the distinct future expiry times in ascending order. A snapshot that is not effectively
// current, or has no count, a count below 1 or no rows, gives an empty list.
QList<std::int64_t> CodexResetCreditsSnapshot::upcomingExpiryEpochSeconds(std::int64_t now) const
{
    if (effectiveAvailability(now) != CodexResetCreditsAvailability::current || !availableCount
        || *availableCount < 1 || !credits)
        return {};
    QList<std::int64_t> times;
    for (const auto& credit : *credits) {
        if (credit.expiresAtEpochSeconds && *credit.expiresAtEpochSeconds > now)
            times << *credit.expiresAtEpochSeconds;
    }
    // Sorting has to come first because std::unique removes only neighbouring duplicates: 300,
    // 200, 300 becomes 200, 300, 300 and then 200, 300.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

CodexResetCreditsSnapshot CodexResetCreditsSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexResetCreditsSnapshot snapshot;
    snapshot.availableCount = o.optional<std::int64_t>("availableCount");
    snapshot.credits = o.optional<QList<CodexResetCredit>>("credits");
    snapshot.generatedAtEpochSeconds = o.required<std::int64_t>("generatedAtEpochSeconds");
    snapshot.availability = o.required<CodexResetCreditsAvailability>("availability");
    snapshot.source = o.required<QString>("source");
    snapshot.message = o.optional<QString>("message");
    return snapshot;
}

boost::json::value CodexResetCreditsSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.putIfPresent("availableCount", availableCount);
    e.putIfPresent("credits", credits);
    e.put("generatedAtEpochSeconds", generatedAtEpochSeconds);
    e.put("availability", availability);
    e.put("source", source);
    e.putIfPresent("message", message);
    return e.take();
}

size_t qHash(const CodexResetCreditsSnapshot& snapshot, size_t seed) noexcept
{
    seed = hashOptional(seed, snapshot.availableCount);
    // Mixing in whether rows exist, and then their number, lets unset rows and an empty list hash
    // differently, as they also compare unequal.
    seed = qHashMulti(seed, int(snapshot.credits.has_value()));
    if (snapshot.credits) {
        seed = qHashMulti(seed, snapshot.credits->size());
        for (const auto& credit : *snapshot.credits)
            seed = qHashMulti(seed, credit);
    }
    seed = qHashMulti(seed, snapshot.generatedAtEpochSeconds, snapshot.availability, snapshot.source);
    return hashOptional(seed, snapshot.message);
}

} // namespace velmora
