#pragma once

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
} // namespace velmora::json

namespace velmora {

// State of the source of a reset credits snapshot. Only `current` counts as up to date.
enum class CodexResetCreditsAvailability {
    current,     // the count (and the rows, when given) are live
    stale,       // the last values reported; outdated but still shown
    unavailable, // no answer has arrived yet
    unsupported, // the account or the Codex version has no reset credits
    error,       // the answer was unreadable or contradicted itself
};

QString rawValue(CodexResetCreditsAvailability availability);
// Exact, case-sensitive; any other text gives nothing.
std::optional<CodexResetCreditsAvailability> fromRawValue(std::type_identity<CodexResetCreditsAvailability>,
                                                          QStringView text);
size_t qHash(CodexResetCreditsAvailability availability, size_t seed = 0) noexcept;

namespace codex_reset_credits_availability {
const QList<CodexResetCreditsAvailability>& allCases();
std::optional<CodexResetCreditsAvailability> fromRawValue(QStringView text);
} // namespace codex_reset_credits_availability

// One reset credit of the account.
struct CodexResetCredit {
    std::int64_t grantedAtEpochSeconds = 0;
    // No known expiry counts as never expiring (the largest 64-bit time).
    std::optional<std::int64_t> expiresAtEpochSeconds;
    std::optional<QString> title;
    std::optional<QString> description;

    // The expiry, with none read as the largest 64-bit time.
    std::int64_t effectiveExpiryEpochSeconds() const;

    bool operator==(const CodexResetCredit&) const = default;

    static CodexResetCredit fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

size_t qHash(const CodexResetCredit& credit, size_t seed = 0) noexcept;

// The reset credits of one account as last reported.
struct CodexResetCreditsSnapshot {
    std::optional<std::int64_t> availableCount;
    // Absent when the producer gave no rows; an absent list and an empty list are different values.
    std::optional<QList<CodexResetCredit>> credits;
    std::int64_t generatedAtEpochSeconds = 0;
    CodexResetCreditsAvailability availability = CodexResetCreditsAvailability::unavailable;
    QString source;
    std::optional<QString> message;

    bool operator==(const CodexResetCreditsSnapshot&) const = default;

    // True when the other is present and equal in everything but `generatedAtEpochSeconds`.
    bool matchesContent(const std::optional<CodexResetCreditsSnapshot>& other) const;
    // The stored availability, except that a `current` snapshot whose listed credits have all
    // expired at `epochSeconds` reads as `stale`.
    CodexResetCreditsAvailability effectiveAvailability(std::int64_t epochSeconds) const;
    // The distinct expiry times after `now`, ascending; empty unless the snapshot is effectively
    // current at `now` and reports at least one available credit.
    QList<std::int64_t> upcomingExpiryEpochSeconds(std::int64_t now) const;

    static CodexResetCreditsSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

size_t qHash(const CodexResetCreditsSnapshot& snapshot, size_t seed = 0) noexcept;

} // namespace velmora
