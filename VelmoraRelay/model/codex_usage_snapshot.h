#pragma once

// One provider's usage: its usage windows, billing history, allowance and quota windows, an
// optional work value estimate, and whether the usage is current, stale, unavailable or failed.

#include "VelmoraRelay/model/agent_usage_quota_window.h"
#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/model/codex_work_value_snapshot.h"

#include <QHashFunctions>
#include <QList>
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

enum class AgentProvider;

// Declaration order is the order of all cases.
enum class CodexUsageAvailability {
    current,
    stale,
    unavailable,
    error,
};

QString rawValue(CodexUsageAvailability availability);
std::optional<CodexUsageAvailability> fromRawValue(std::type_identity<CodexUsageAvailability>, QStringView text);
size_t qHash(CodexUsageAvailability availability, size_t seed = 0) noexcept;

namespace codex_usage_availability {
const QList<CodexUsageAvailability>& allCases();
// Current and stale usage count as having usage; unavailable and error do not.
bool hasUsage(CodexUsageAvailability availability);
} // namespace codex_usage_availability

// One day of the billing period.
struct CodexUsageDay {
    // Relative to the current day: 0 is today, -1 the day before.
    std::int64_t dayOffset = 0;
    std::optional<double> actualFraction;
    std::optional<double> recommendedFraction;
    std::optional<std::int64_t> tokenCount;

    bool operator==(const CodexUsageDay&) const = default;

    static CodexUsageDay fromJson(const json::Decoder& decoder);
    // A fraction that is not finite is left out.
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
};

size_t qHash(const CodexUsageDay& day, size_t seed = 0) noexcept;

struct CodexUsageSnapshot {
    QList<CodexUsageWindow> windows;
    QList<CodexUsageDay> billingDays;
    std::int64_t generatedAtEpochSeconds = 0;
    // True only for the built-in sample.
    bool isSample = false;
    // As stored; see effectiveAvailability for the availability at a given time.
    CodexUsageAvailability availability = CodexUsageAvailability::current;
    std::optional<QString> source;
    std::optional<QString> message;
    QList<CodexUsageLimitGroup> rateLimitGroups;
    QList<CodexUsageLimitWindow> allowanceWindows;
    QList<AgentUsageQuotaWindow> quotaWindows;
    std::optional<CodexWorkValueSnapshot> workValue;
    // Read from the compact form whose writer shortened at least one quota label. Never written by
    // the full form.
    bool activityQuotaLabelsCompacted = false;

    // Copied, moved and destroyed by functions compiled once, in its own source: inline, every
    // source that copies one would compile the member-wise code of all its lists again.
    CodexUsageSnapshot() = default;
    CodexUsageSnapshot(const CodexUsageSnapshot& other);
    CodexUsageSnapshot(CodexUsageSnapshot&& other) noexcept;
    CodexUsageSnapshot& operator=(const CodexUsageSnapshot& other);
    CodexUsageSnapshot& operator=(CodexUsageSnapshot&& other) noexcept;
    ~CodexUsageSnapshot();

    bool operator==(const CodexUsageSnapshot&) const = default;

    // Placeholders: everything empty, no work value, not a sample.
    // Source is the provider's display name.
    static CodexUsageSnapshot unavailable(AgentProvider provider, const QString& message,
                                          std::int64_t generatedAtEpochSeconds);
    // Source "Codex".
    static CodexUsageSnapshot unavailable(const QString& message, std::int64_t generatedAtEpochSeconds);
    // Availability error, source "Codex".
    static CodexUsageSnapshot failed(const QString& message, std::int64_t generatedAtEpochSeconds);

    // The stored availability, except that a current snapshot is stale from the second any of its
    // windows or quotas resets or expires (times of 0 or below never count).
    CodexUsageAvailability effectiveAvailability(std::int64_t now) const;

    // Reads the full or the compact form (never both at once). Keys are read in the order
    // "windows", "billingDays", "generatedAtEpochSeconds", "isSample", "availability", "source",
    // "message", "rateLimitGroups", "workValue", the quota windows, "allowanceWindows"; the first
    // failing key ends the read. Compact-form failures: "Ambiguous quota representations" and
    // "Invalid compact quota count or identity" at the key "quotaWindowsCompact", and the tuple
    // failures of AgentActivityQuotaTuple::fromJson.
    static CodexUsageSnapshot fromJson(const json::Decoder& decoder);
    // The full form.
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The full form when `quotaLabelLimit` is none; otherwise the compact form, whose quota tuples
    // carry labels of at most that many Unicode scalars. The compact form writes only tuples that
    // its reader accepts (AgentActivityQuotaTuple::compactList), so what it writes always reads
    // back.
    boost::json::value toJson(const json::CodingUserInfo& userInfo, std::optional<std::int64_t> quotaLabelLimit) const;
    // The same values written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo,
                   std::optional<std::int64_t> quotaLabelLimit) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder, std::optional<std::int64_t> quotaLabelLimit) const;
};

size_t qHash(const CodexUsageSnapshot& snapshot, size_t seed = 0) noexcept;

} // namespace velmora
