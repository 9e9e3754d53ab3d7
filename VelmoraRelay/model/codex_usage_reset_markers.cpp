/*
 * Condenses the reset signal and the reset credits into a few epoch times, and reads, writes and
 * hashes that summary. Building it takes the moment from the caller, so the result depends only on
 * the arguments. Both JSON writers go through one member list, whose keys match those the reader
 * asks for.
 */
#include "VelmoraRelay/model/codex_usage_reset_markers.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"

#include <boost/json.hpp>

namespace velmora {

CodexUsageResetMarkers CodexUsageResetMarkers::make(const std::optional<CodexResetSignalSnapshot>& signal,
                                                    const std::optional<CodexResetCreditsSnapshot>& credits,
                                                    std::int64_t now)
{
    CodexUsageResetMarkers markers;
    // Without a signal, the two announced times and the freshness limit all stay empty.
    if (signal) {
        markers.expectedResetEpochSeconds = signal->scheduledReset(CodexResetType::regular, now);
        markers.bankedResetEpochSeconds = signal->scheduledReset(CodexResetType::banked, now);
        // A signal that announces neither time leaves the freshness limit empty too, which keeps
        // the rule that the limit exists only beside a time.
        if (markers.expectedResetEpochSeconds || markers.bankedResetEpochSeconds) {
            // A fetch time at the very end of the range stays fresh to the end of the range.
            markers.signalFreshUntilEpochSeconds =
                saturatingAdd(signal->fetchedAtEpochSeconds, CodexResetSignalSnapshot::kFreshnessSeconds);
        }
    }
    if (credits) {
        markers.creditExpiryEpochSeconds = credits->upcomingExpiryEpochSeconds(now);
        // Resizing cuts from the end, so the earliest expiries survive only because the list is
        // ascending: of 40 entries, the first 32 stay.
        if (markers.creditExpiryEpochSeconds.size() > kMaximumCreditExpiries)
            markers.creditExpiryEpochSeconds.resize(kMaximumCreditExpiries);
    }
    return markers;
}

QList<std::int64_t> CodexUsageResetMarkers::creditExpiries(std::int64_t epochSeconds) const
{
    QList<std::int64_t> out;
    for (const std::int64_t expiry : creditExpiryEpochSeconds) {
        // An expiry equal to the given time is already left out: from 100, 200 and 300, asking at
        // 200 returns only 300.
        if (expiry > epochSeconds)
            out << expiry;
    }
    return out;
}

CodexUsageResetMarkers CodexUsageResetMarkers::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexUsageResetMarkers markers;
    markers.expectedResetEpochSeconds = o.optional<std::int64_t>("expectedResetEpochSeconds");
    markers.bankedResetEpochSeconds = o.optional<std::int64_t>("bankedResetEpochSeconds");
    markers.signalFreshUntilEpochSeconds = o.optional<std::int64_t>("signalFreshUntilEpochSeconds");
    // The list is required while the three times are optional, matching encodeMembers, which
    // writes the list even when it is empty.
    markers.creditExpiryEpochSeconds = o.required<QList<std::int64_t>>("creditExpiryEpochSeconds");
    return markers;
}

// Instantiated by toJson and writeJson below, one encoder type each. A key added here reaches both
// outputs, but fromJson must be extended separately.
template <class Encoder>
void CodexUsageResetMarkers::encodeMembers(Encoder& e) const
{
    e.putIfPresent("expectedResetEpochSeconds", expectedResetEpochSeconds);
    e.putIfPresent("bankedResetEpochSeconds", bankedResetEpochSeconds);
    e.putIfPresent("signalFreshUntilEpochSeconds", signalFreshUntilEpochSeconds);
    e.put("creditExpiryEpochSeconds", creditExpiryEpochSeconds);
}

boost::json::value CodexUsageResetMarkers::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void CodexUsageResetMarkers::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

// Equal markers must hash equally, so only fields that the defaulted equality compares may be
// mixed in.
size_t qHash(const CodexUsageResetMarkers& markers, size_t seed) noexcept
{
    seed = hashOptional(seed, markers.expectedResetEpochSeconds);
    seed = hashOptional(seed, markers.bankedResetEpochSeconds);
    seed = hashOptional(seed, markers.signalFreshUntilEpochSeconds);
    // The length goes in before the entries, which are then mixed in one by one in stored order.
    seed = qHashMulti(seed, markers.creditExpiryEpochSeconds.size());
    for (const std::int64_t expiry : markers.creditExpiryEpochSeconds)
        seed = qHashMulti(seed, expiry);
    return seed;
}

} // namespace velmora
