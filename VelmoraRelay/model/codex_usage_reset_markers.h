#pragma once

#include <QHashFunctions>
#include <QList>

#include <cstdint>
#include <optional>

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

struct CodexResetCreditsSnapshot;
struct CodexResetSignalSnapshot;

// The small summary of the reset state that travels inside the published content state: the
// announced reset times and the upcoming credit expiries, for marking usage bars.
struct CodexUsageResetMarkers {
    // At most this many credit expiries are kept (the earliest).
    static constexpr qsizetype kMaximumCreditExpiries = 32;

    std::optional<std::int64_t> expectedResetEpochSeconds;
    std::optional<std::int64_t> bankedResetEpochSeconds;
    // Until when the two announced times may be relied on; present exactly when one of them is.
    std::optional<std::int64_t> signalFreshUntilEpochSeconds;
    // Distinct, ascending.
    QList<std::int64_t> creditExpiryEpochSeconds;

    bool operator==(const CodexUsageResetMarkers&) const = default;

    // The markers of the current reset signal and credits at `now` (whole epoch seconds).
    static CodexUsageResetMarkers make(const std::optional<CodexResetSignalSnapshot>& signal,
                                       const std::optional<CodexResetCreditsSnapshot>& credits,
                                       std::int64_t now);

    // The credit expiries strictly after `epochSeconds`, in stored order.
    QList<std::int64_t> creditExpiries(std::int64_t epochSeconds) const;

    static CodexUsageResetMarkers fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
};

size_t qHash(const CodexUsageResetMarkers& markers, size_t seed = 0) noexcept;

} // namespace velmora
