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
template <class T, class Enable>
struct JsonCoding;
} // namespace velmora::json

namespace velmora {

// State of the reset announcement feed when it was read.
enum class CodexResetSignalAvailability {
    fresh,       // fetched at most 600 s ago
    stale,       // cached announcements older than that
    unavailable, // nothing could be fetched
};

QString rawValue(CodexResetSignalAvailability availability);
std::optional<CodexResetSignalAvailability> fromRawValue(std::type_identity<CodexResetSignalAvailability>,
                                                         QStringView text);
size_t qHash(CodexResetSignalAvailability availability, size_t seed = 0) noexcept;

namespace codex_reset_signal_availability {
const QList<CodexResetSignalAvailability>& allCases();
std::optional<CodexResetSignalAvailability> fromRawValue(QStringView text);
} // namespace codex_reset_signal_availability

// Kind of an announced reset.
enum class CodexResetType { regular, banked, unknown };

QString rawValue(CodexResetType type);
// Exact: only "regular", "banked" and "unknown" give a type.
std::optional<CodexResetType> fromRawValue(std::type_identity<CodexResetType>, QStringView text);
size_t qHash(CodexResetType type, size_t seed = 0) noexcept;

namespace codex_reset_type {
const QList<CodexResetType>& allCases();
std::optional<CodexResetType> fromRawValue(QStringView text);
} // namespace codex_reset_type

// One public reset announcement; identified by `id` wherever announcements are listed.
struct CodexResetAnnouncement {
    QString id;
    QString sourceURL;
    QString text;
    std::int64_t announcedAtEpochSeconds = 0;
    std::optional<std::int64_t> scheduledForEpochSeconds;
    // Absent counts as `unknown` when the announcement is interpreted.
    std::optional<CodexResetType> resetType;

    bool operator==(const CodexResetAnnouncement&) const = default;

    static CodexResetAnnouncement fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

size_t qHash(const CodexResetAnnouncement& announcement, size_t seed = 0) noexcept;

// The public reset announcements as the feed last read them.
struct CodexResetSignalSnapshot {
    // How long after its fetch a `fresh` snapshot may schedule a reset.
    static constexpr std::int64_t kFreshnessSeconds = 600;

    QList<CodexResetAnnouncement> announcements;
    std::int64_t fetchedAtEpochSeconds = 0;
    CodexResetSignalAvailability availability = CodexResetSignalAvailability::unavailable;
    QString sourceName;
    QString sourceURL;
    std::optional<QString> message;

    bool operator==(const CodexResetSignalSnapshot&) const = default;

    // The announcement announced last; the first one among equally late ones.
    std::optional<CodexResetAnnouncement> latestAnnouncement() const;
    // The scheduled time of the latest announcement when it is of `type`, lies after `now`, and
    // the snapshot is fresh and fetched at most 600 s before `now`.
    std::optional<std::int64_t> scheduledReset(CodexResetType type, std::int64_t now) const;

    static CodexResetSignalSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

size_t qHash(const CodexResetSignalSnapshot& snapshot, size_t seed = 0) noexcept;

} // namespace velmora

namespace velmora::json {

// A reset type reads leniently: any text other than "regular" or "banked" is `unknown`; a value
// that is not a text fails.
template <>
struct JsonCoding<CodexResetType, void> {
    static CodexResetType decode(const Decoder& decoder);
    static boost::json::value encode(CodexResetType type, const CodingUserInfo& userInfo);
};

} // namespace velmora::json
