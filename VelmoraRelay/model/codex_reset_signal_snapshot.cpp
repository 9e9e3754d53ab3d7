/*
 * Answers whether the newest reset announcement schedules a reset still ahead, and gives
 * announcements and their snapshot a JSON form and a hash. Two row tables tie the enum cases to
 * their texts; raw values, parsing, case lists and enum hashes all draw on them. Reading a
 * snapshot also reads its nested announcements, and writing uses the same keys. Only
 * scheduledReset judges age and time, with the caller passing in the current time, so nothing here
 * reads a clock.
 */
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"

#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

namespace velmora {

namespace {

// Serves both directions: rawValue searches by case, fromRawValue by text. A new case needs a row
// here, and changing a text changes what is parsed and hashed.
constexpr RawValueRow<CodexResetSignalAvailability> kSignalAvailabilityRows[] = {
    {CodexResetSignalAvailability::fresh, "fresh"},
    {CodexResetSignalAvailability::stale, "stale"},
    {CodexResetSignalAvailability::unavailable, "unavailable"},
};

// `unknown` has a row of its own, so the text "unknown" is a match, while unlisted text gives no
// type at all.
constexpr RawValueRow<CodexResetType> kTypeRows[] = {
    {CodexResetType::regular, "regular"},
    {CodexResetType::banked, "banked"},
    {CodexResetType::unknown, "unknown"},
};

} // namespace

QString rawValue(CodexResetSignalAvailability availability) { return rawValueIn(kSignalAvailabilityRows, availability); }

std::optional<CodexResetSignalAvailability> fromRawValue(std::type_identity<CodexResetSignalAvailability>,
                                                         QStringView text)
{
    return valueForRawIn(kSignalAvailabilityRows, text);
}

size_t qHash(CodexResetSignalAvailability availability, size_t seed) noexcept
{
    // Hashes the text, not the number, so reordering the enum leaves the hash for a given seed as
    // it was.
    return ::qHash(rawValue(availability), seed);
}

namespace codex_reset_signal_availability {

const QList<CodexResetSignalAvailability>& allCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<CodexResetSignalAvailability> cases = allCasesIn(kSignalAvailabilityRows);
    return cases;
}

std::optional<CodexResetSignalAvailability> fromRawValue(QStringView text)
{
    // The tag argument selects the enum, since overloads cannot differ by return type alone.
    return velmora::fromRawValue(std::type_identity<CodexResetSignalAvailability>{}, text);
}

} // namespace codex_reset_signal_availability

QString rawValue(CodexResetType type) { return rawValueIn(kTypeRows, type); }

std::optional<CodexResetType> fromRawValue(std::type_identity<CodexResetType>, QStringView text)
{
    return valueForRawIn(kTypeRows, text);
}

size_t qHash(CodexResetType type, size_t seed) noexcept { return ::qHash(rawValue(type), seed); }

namespace codex_reset_type {

const QList<CodexResetType>& allCases()
{
    static const QList<CodexResetType> cases = allCasesIn(kTypeRows);
    return cases;
}

std::optional<CodexResetType> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<CodexResetType>{}, text);
}

} // namespace codex_reset_type

// ---- CodexResetAnnouncement ----

CodexResetAnnouncement CodexResetAnnouncement::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexResetAnnouncement announcement;
    announcement.id = o.required<QString>("id");
    announcement.sourceURL = o.required<QString>("sourceURL");
    announcement.text = o.required<QString>("text");
    announcement.announcedAtEpochSeconds = o.required<std::int64_t>("announcedAtEpochSeconds");
    announcement.scheduledForEpochSeconds = o.optional<std::int64_t>("scheduledForEpochSeconds");
    // An absent type stays absent, while an unlisted text such as "weekly" becomes `unknown`
    // through the JsonCoding at the end. The two compare as different, yet scheduledReset treats
    // them alike.
    announcement.resetType = o.optional<CodexResetType>("resetType");
    return announcement;
}

boost::json::value CodexResetAnnouncement::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("id", id);
    e.put("sourceURL", sourceURL);
    e.put("text", text);
    e.put("announcedAtEpochSeconds", announcedAtEpochSeconds);
    e.putIfPresent("scheduledForEpochSeconds", scheduledForEpochSeconds);
    e.putIfPresent("resetType", resetType);
    return e.take();
}

size_t qHash(const CodexResetAnnouncement& announcement, size_t seed) noexcept
{
    seed = qHashMulti(seed, announcement.id, announcement.sourceURL, announcement.text,
                      announcement.announcedAtEpochSeconds);
    seed = hashOptional(seed, announcement.scheduledForEpochSeconds);
    return hashOptional(seed, announcement.resetType);
}

// ---- CodexResetSignalSnapshot ----

std::optional<CodexResetAnnouncement> CodexResetSignalSnapshot::latestAnnouncement() const
{
    // Points into the list, so only the winner is copied, on return. The strict `>` keeps the
    // earlier entry on a tie: times 100, 300, 300 give the second one.
    const CodexResetAnnouncement* latest = nullptr;
    for (const auto& announcement : announcements) {
        if (!latest || announcement.announcedAtEpochSeconds > latest->announcedAtEpochSeconds)
            latest = &announcement;
    }
    if (!latest)
        return std::nullopt;
    return *latest;
}

// With a fetch at 1000, `now` = 1600 gives an age of 600 and passes, while 1601 gives nothing. A
// fetch later than `now` has a negative age and passes too.
std::optional<std::int64_t> CodexResetSignalSnapshot::scheduledReset(CodexResetType type, std::int64_t now) const
{
    // The stored state comes first: a `stale` snapshot schedules nothing even if it was fetched a
    // second ago.
    if (availability != CodexResetSignalAvailability::fresh)
        return std::nullopt;
    // Saturation keeps the comparison exact: an overflowing age is certainly above the limit, an
    // underflowing one (a fetch far after now) certainly below it.
    if (saturatingSub(now, fetchedAtEpochSeconds) > kFreshnessSeconds)
        return std::nullopt;
    // Only the latest announcement counts. If it is `regular`, asking for `banked` gives nothing,
    // even when an older banked one is still ahead.
    const auto latest = latestAnnouncement();
    if (!latest || latest->resetType.value_or(CodexResetType::unknown) != type)
        return std::nullopt;
    // A time equal to `now` has already passed: at 1600, a schedule of 1600 gives nothing and 1601
    // is returned.
    if (!latest->scheduledForEpochSeconds || *latest->scheduledForEpochSeconds <= now)
        return std::nullopt;
    return latest->scheduledForEpochSeconds;
}

CodexResetSignalSnapshot CodexResetSignalSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexResetSignalSnapshot snapshot;
    snapshot.announcements = o.required<QList<CodexResetAnnouncement>>("announcements");
    snapshot.fetchedAtEpochSeconds = o.required<std::int64_t>("fetchedAtEpochSeconds");
    // Taken as written, not worked out from the fetch time. A snapshot saved as `fresh` still
    // reads as `fresh` much later, which is why scheduledReset checks the age itself.
    snapshot.availability = o.required<CodexResetSignalAvailability>("availability");
    snapshot.sourceName = o.required<QString>("sourceName");
    snapshot.sourceURL = o.required<QString>("sourceURL");
    snapshot.message = o.optional<QString>("message");
    return snapshot;
}

boost::json::value CodexResetSignalSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("announcements", announcements);
    e.put("fetchedAtEpochSeconds", fetchedAtEpochSeconds);
    e.put("availability", availability);
    e.put("sourceName", sourceName);
    e.put("sourceURL", sourceURL);
    e.putIfPresent("message", message);
    return e.take();
}

size_t qHash(const CodexResetSignalSnapshot& snapshot, size_t seed) noexcept
{
    // The count goes in before the entries, and each entry's hash seeds the next.
    seed = qHashMulti(seed, snapshot.announcements.size());
    for (const auto& announcement : snapshot.announcements)
        seed = qHashMulti(seed, announcement);
    seed = qHashMulti(seed, snapshot.fetchedAtEpochSeconds, snapshot.availability, snapshot.sourceName,
                      snapshot.sourceURL);
    return hashOptional(seed, snapshot.message);
}

} // namespace velmora

namespace velmora::json {

CodexResetType JsonCoding<CodexResetType, void>::decode(const Decoder& decoder)
{
    // The fallback sits here rather than in fromRawValue, so direct callers of that function can
    // still tell unlisted text from a real "unknown".
    return codex_reset_type::fromRawValue(decoder.string()).value_or(CodexResetType::unknown);
}

boost::json::value JsonCoding<CodexResetType, void>::encode(CodexResetType type, const CodingUserInfo&)
{
    // An unlisted text that was read as `unknown` is written back as "unknown"; its first wording
    // is not kept.
    return makeString(rawValue(type));
}

} // namespace velmora::json
