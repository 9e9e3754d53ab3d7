/*
 * Reads, writes and hashes usage snapshots and their days, builds placeholder snapshots for
 * missing usage, and works out whether a stored snapshot has gone stale. Quota windows have two
 * JSON forms, a plain list and a compact list of tuples, and an optional label limit chooses
 * between them when writing. Reading accepts either form but not both at once. The tree writer and
 * the direct writer share one member list per type, so their keys cannot drift apart.
 */
#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include "VelmoraRelay/model/agent_activity_quota_tuple.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/usage_coding_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

namespace velmora {

namespace {

// Conversion to text, conversion from text and the case list all read this table, so a new
// availability needs a row here.
constexpr RawValueRow<CodexUsageAvailability> kAvailabilities[] = {
    {CodexUsageAvailability::current, "current"},
    {CodexUsageAvailability::stale, "stale"},
    {CodexUsageAvailability::unavailable, "unavailable"},
    {CodexUsageAvailability::error, "error"},
};

// A time of 1 or later that `now` has reached.
bool hasPassed(std::int64_t epochSeconds, std::int64_t now) { return epochSeconds >= 1 && now >= epochSeconds; }

// Sets only these four fields; the others keep their defaults, so a placeholder carries no windows
// or quotas of its own.
CodexUsageSnapshot placeholder(CodexUsageAvailability availability, const QString& source, const QString& message,
                               std::int64_t generatedAtEpochSeconds)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = generatedAtEpochSeconds;
    s.availability = availability;
    s.source = source;
    s.message = message;
    return s;
}

// The first two keys exclude each other in one object. The third is written only beside the
// compact one, and is read only there.
constexpr std::string_view kQuotaWindowsKey = "quotaWindows";
constexpr std::string_view kCompactQuotaWindowsKey = "quotaWindowsCompact";
constexpr std::string_view kLabelsCompactedKey = "activityQuotaLabelsCompacted";

} // namespace

QString rawValue(CodexUsageAvailability availability) { return rawValueIn(kAvailabilities, availability); }

std::optional<CodexUsageAvailability> fromRawValue(std::type_identity<CodexUsageAvailability>, QStringView text)
{
    return valueForRawIn(kAvailabilities, text);
}

// Hashes the text form, so equal values hash equally for the same seed.
size_t qHash(CodexUsageAvailability availability, size_t seed) noexcept
{
    return qHashMulti(seed, rawValue(availability));
}

namespace codex_usage_availability {

const QList<CodexUsageAvailability>& allCases()
{
    static const QList<CodexUsageAvailability> cases = allCasesIn(kAvailabilities);
    return cases;
}

bool hasUsage(CodexUsageAvailability availability)
{
    // Stale usage still counts as usage: its numbers are old but present.
    return availability == CodexUsageAvailability::current || availability == CodexUsageAvailability::stale;
}

} // namespace codex_usage_availability

// ---- CodexUsageDay ----

CodexUsageDay CodexUsageDay::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexUsageDay day;
    // The offset is the one required key of a day; the other three may be missing and then stay
    // empty.
    day.dayOffset = o.required<std::int64_t>("dayOffset");
    day.actualFraction = o.optional<double>("actualFraction");
    day.recommendedFraction = o.optional<double>("recommendedFraction");
    day.tokenCount = o.optional<std::int64_t>("tokenCount");
    return day;
}

template <class Encoder>
void CodexUsageDay::encodeMembers(Encoder& e) const
{
    e.put("dayOffset", dayOffset);
    // The presence test sees what writableNumber returns, not the stored field, so that function
    // decides whether a fraction is written and with which value.
    e.putIfPresent("actualFraction", usage_coding::writableNumber(actualFraction));
    e.putIfPresent("recommendedFraction", usage_coding::writableNumber(recommendedFraction));
    e.putIfPresent("tokenCount", tokenCount);
}

boost::json::value CodexUsageDay::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void CodexUsageDay::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

size_t qHash(const CodexUsageDay& d, size_t seed) noexcept
{
    return usage_coding::HashFeeder(seed)
        .add(d.dayOffset)
        .add(d.actualFraction)
        .add(d.recommendedFraction)
        .add(d.tokenCount)
        .result();
}

// ---- CodexUsageSnapshot ----

CodexUsageSnapshot::CodexUsageSnapshot(const CodexUsageSnapshot& other) = default;
// Defaulting these outside the class generates the copy, move and destruction code in this file,
// with the headers included above in view.
CodexUsageSnapshot::CodexUsageSnapshot(CodexUsageSnapshot&& other) noexcept = default;
CodexUsageSnapshot& CodexUsageSnapshot::operator=(const CodexUsageSnapshot& other) = default;
CodexUsageSnapshot& CodexUsageSnapshot::operator=(CodexUsageSnapshot&& other) noexcept = default;
CodexUsageSnapshot::~CodexUsageSnapshot() = default;

// The source is the provider's display name; the overload without a provider uses a fixed one.
CodexUsageSnapshot CodexUsageSnapshot::unavailable(AgentProvider provider, const QString& message,
                                                   std::int64_t generatedAtEpochSeconds)
{
    return placeholder(CodexUsageAvailability::unavailable, agent_provider::displayName(provider), message,
                       generatedAtEpochSeconds);
}

CodexUsageSnapshot CodexUsageSnapshot::unavailable(const QString& message, std::int64_t generatedAtEpochSeconds)
{
    return placeholder(CodexUsageAvailability::unavailable, QStringLiteral("Codex"), message, generatedAtEpochSeconds);
}

// Differs from unavailable only in the availability, which marks an error; hasUsage is false for
// both.
CodexUsageSnapshot CodexUsageSnapshot::failed(const QString& message, std::int64_t generatedAtEpochSeconds)
{
    return placeholder(CodexUsageAvailability::error, QStringLiteral("Codex"), message, generatedAtEpochSeconds);
}

// Computes the availability at the given time and leaves the stored field as it is, so callers who
// need freshness must ask here with their own clock value.
CodexUsageAvailability CodexUsageSnapshot::effectiveAvailability(std::int64_t now) const
{
    // Only current usage can age into stale; an unavailable or failed snapshot never turns into
    // one that has usage.
    if (availability != CodexUsageAvailability::current)
        return availability;
    for (const auto& window : windows) {
        // One passed reset is enough. The reset second itself counts: a reset at 1000 is still
        // current at 999 and stale at 1000. A reset time of 0 or below is ignored.
        if (hasPassed(window.resetAtEpochSeconds, now))
            return CodexUsageAvailability::stale;
    }
    for (const auto& quota : quotaWindows) {
        // Quota times are optional, so presence is tested before the value is read.
        if (quota.resetAtEpochSeconds && hasPassed(*quota.resetAtEpochSeconds, now))
            return CodexUsageAvailability::stale;
        // The expiry is checked on its own, so a quota that has expired makes the snapshot stale
        // even when its reset is still ahead or unknown.
        if (quota.expiresAtEpochSeconds && hasPassed(*quota.expiresAtEpochSeconds, now))
            return CodexUsageAvailability::stale;
    }
    return CodexUsageAvailability::current;
}

CodexUsageSnapshot CodexUsageSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexUsageSnapshot s;
    // Missing lists read as empty. The windows must be read before the allowance fallback at the
    // end, which copies from them.
    s.windows = o.valueOr<QList<CodexUsageWindow>>("windows", {});
    s.billingDays = o.valueOr<QList<CodexUsageDay>>("billingDays", {});
    s.generatedAtEpochSeconds = o.required<std::int64_t>("generatedAtEpochSeconds");
    s.isSample = o.valueOr<bool>("isSample", false);
    // A missing availability reads as current, so effectiveAvailability can still turn it stale
    // from the times in the data.
    s.availability = o.valueOr<CodexUsageAvailability>("availability", CodexUsageAvailability::current);
    s.source = o.optional<QString>("source");
    s.message = o.optional<QString>("message");
    s.rateLimitGroups = o.valueOr<QList<CodexUsageLimitGroup>>("rateLimitGroups", {});
    s.workValue = o.optional<CodexWorkValueSnapshot>("workValue");

    // Presence of the compact key is the key itself, even with a null value.
    if (o.contains(kCompactQuotaWindowsKey)) {
        // With both forms present there is no rule for which one wins, so the input is reported as
        // corrupted instead of one being picked.
        if (o.contains(kQuotaWindowsKey))
            o.failCorrupted(kCompactQuotaWindowsKey, QStringLiteral("Ambiguous quota representations"));
        const json::Decoder tuples = o.at(kCompactQuotaWindowsKey);
        // A null under the compact key is reported as a missing value and is not taken for an
        // empty list.
        if (tuples.isNull())
            o.failValueNotFound(kCompactQuotaWindowsKey);
        const json::UnkeyedDecoder array = tuples.array();
        // Collected in a local list first, because the count and identity check needs all the
        // entries together; the snapshot receives them only after that check.
        QList<AgentUsageQuotaWindow> quotas;
        quotas.reserve(qsizetype(array.size()));
        for (std::size_t i = 0; i < array.size(); ++i)
            quotas << AgentActivityQuotaTuple::fromJson(array.at(i)).value;
        if (!AgentActivityQuotaTuple::hasReadableCountAndIdentity(quotas))
            o.failCorrupted(kCompactQuotaWindowsKey, QStringLiteral("Invalid compact quota count or identity"));
        s.quotaWindows = std::move(quotas);
        // A missing flag means false, since the writer leaves it out when no label was shortened.
        s.activityQuotaLabelsCompacted = o.valueOr<bool>(kLabelsCompactedKey, false);
    } else {
        s.quotaWindows = o.valueOr<QList<AgentUsageQuotaWindow>>(kQuotaWindowsKey, {});
        // The plain form ignores the flag even if the input carries one, as its labels are written
        // in full.
        s.activityQuotaLabelsCompacted = false;
    }

    // A list that is present is kept even when empty. Only without one are the allowances derived,
    // one per usage window: a week window with 0.48 used gives a week allowance of 0.48.
    if (auto allowance = o.optional<QList<CodexUsageLimitWindow>>("allowanceWindows")) {
        s.allowanceWindows = std::move(*allowance);
    } else {
        for (const auto& window : s.windows)
            s.allowanceWindows << CodexUsageLimitWindow{window.horizon, window.usedFraction};
    }
    return s;
}

boost::json::value CodexUsageSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    // No limit selects the plain quota list.
    return toJson(userInfo, std::nullopt);
}

template <class Encoder>
void CodexUsageSnapshot::encodeMembers(Encoder& e, std::optional<std::int64_t> quotaLabelLimit) const
{
    const json::CodingUserInfo& userInfo = e.userInfo();
    e.put("windows", windows);
    e.put("billingDays", billingDays);
    e.put("generatedAtEpochSeconds", generatedAtEpochSeconds);
    e.put("isSample", isSample);
    e.put("availability", availability);
    e.putIfPresent("source", source);
    e.putIfPresent("message", message);
    e.put("rateLimitGroups", rateLimitGroups);
    e.put("allowanceWindows", allowanceWindows);
    e.putIfPresent("workValue", workValue);
    // Tests presence, so a limit of 0 still selects the compact form. The early return keeps the
    // compact keys out of the plain form, which the reader would otherwise reject as ambiguous.
    if (!quotaLabelLimit) {
        e.put(kQuotaWindowsKey, quotaWindows);
        return;
    }

    const auto compact = AgentActivityQuotaTuple::compactList(quotaWindows, *quotaLabelLimit);
    // Built on the storage from userInfo because Boost.JSON moves elements cheaply only between
    // values that share a storage; across different ones, a move becomes a copy.
    boost::json::array tuples(userInfo.storage());
    tuples.reserve(std::size_t(compact.windows.size()));
    // A window whose tuple has no JSON form is skipped, so the array can be shorter than the list
    // the space was reserved for.
    for (const auto& window : compact.windows) {
        // The windows are already in their written form; an unlimited label keeps them as they are.
        if (auto tuple = AgentActivityQuotaTuple{window, AgentActivityQuotaTuple::kUnlimitedLabel}.toJson(userInfo))
            tuples.push_back(std::move(*tuple));
    }
    // Written even when the array is empty, so the key itself still tells the reader which form
    // was used.
    e.putValue(kCompactQuotaWindowsKey, std::move(tuples));
    // Reports the result of the compaction just done, not the stored activityQuotaLabelsCompacted
    // member.
    if (compact.labelsCompacted)
        e.put(kLabelsCompactedKey, true);
}

boost::json::value CodexUsageSnapshot::toJson(const json::CodingUserInfo& userInfo,
                                              std::optional<std::int64_t> quotaLabelLimit) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder, quotaLabelLimit);
    return encoder.take();
}

void CodexUsageSnapshot::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    writeJson(writer, userInfo, std::nullopt);
}

// Takes the same label limit as toJson and passes it to the same encodeMembers, so both choose the
// quota form alike.
void CodexUsageSnapshot::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo,
                                   std::optional<std::int64_t> quotaLabelLimit) const
{
    json::writeDirectObject(writer, userInfo,
                            [&](json::DirectObjectEncoder& encoder) { encodeMembers(encoder, quotaLabelLimit); });
}

// The label flag is hashed along with the quotas. Equal snapshots must hash equally, so a field
// belongs here only if equality compares it too.
size_t qHash(const CodexUsageSnapshot& s, size_t seed) noexcept
{
    return usage_coding::HashFeeder(seed)
        .add(s.windows)
        .add(s.billingDays)
        .add(s.generatedAtEpochSeconds)
        .add(s.isSample)
        .add(s.availability)
        .add(s.source)
        .add(s.message)
        .add(s.rateLimitGroups)
        .add(s.allowanceWindows)
        .add(s.quotaWindows)
        .add(s.workValue)
        .add(s.activityQuotaLabelsCompacted)
        .result();
}

} // namespace velmora
