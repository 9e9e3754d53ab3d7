#pragma once

// A labelled quota of a provider: its used share, optional amounts with their unit, and the times
// at which it resets or lapses.

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

// The unit of a quota's amounts.
enum class AgentUsageQuotaUnit {
    credits,
};

QString rawValue(AgentUsageQuotaUnit unit);
std::optional<AgentUsageQuotaUnit> fromRawValue(std::type_identity<AgentUsageQuotaUnit>, QStringView text);
size_t qHash(AgentUsageQuotaUnit unit, size_t seed = 0) noexcept;

struct AgentUsageQuotaWindow {
    // Stable identifier of the quota within its provider; the identity in lists.
    QString id;
    // The label as the provider gave it.
    QString label;
    double usedFraction = 0;
    std::optional<std::int64_t> resetAtEpochSeconds;
    std::optional<double> usedAmount;
    std::optional<double> totalAmount;
    std::optional<AgentUsageQuotaUnit> unit;
    // For grants that lapse rather than reset.
    std::optional<std::int64_t> expiresAtEpochSeconds;

    bool operator==(const AgentUsageQuotaWindow&) const = default;

    // The full keyed form. No range checks are made here; the compact tuple checks ranges.
    static AgentUsageQuotaWindow fromJson(const json::Decoder& decoder);
    // Numbers that JSON cannot hold are never written: a used share that is not finite is written
    // as 0 (NaN, -inf) or 1 (+inf), and an amount that is not finite is left out.
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
};

size_t qHash(const AgentUsageQuotaWindow& window, size_t seed = 0) noexcept;

} // namespace velmora
