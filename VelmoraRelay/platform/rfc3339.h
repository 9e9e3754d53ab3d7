#pragma once

// Strict readers and writers for the two textual time forms the system exchanges:
//
// * RFC 3339 date-times, "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)".
//   Accepted: 'T' or 't' as separator, 'Z' or 'z' for UTC, any number (>= 1) of fraction digits
//   (kept to nanoseconds, further digits truncated), numeric offsets up to 23:59 ("-00:00" is UTC).
//   Refused: a missing offset, a space or any other separator, missing or extra digits, non-ASCII
//   digits, leading or trailing white space, impossible dates (2023-02-29, 2024-04-31), hour 24,
//   minute 60 and second 60. RFC 3339 allows second 60 only on an actual leap second; the epoch
//   time scale used everywhere here has no leap seconds and no leap-second table is shipped, so
//   ":60" is refused rather than silently folded onto a neighbouring second.
//
// * IMF-fixdate, the HTTP date form "Sun, 06 Nov 1994 08:49:37 GMT": exact spelling and case, the
//   day name must be the real weekday of the date, and the same field ranges as above (second 60
//   refused for the same reason). The obsolete RFC 850 and asctime forms are not read.
//
// Both are pure arithmetic on the proleptic Gregorian calendar; the local time zone is never used.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// A moment read from text: whole seconds since 1970-01-01T00:00:00Z (rounded toward negative
// infinity) plus the non-negative sub-second part in nanoseconds.
struct UtcTimestamp {
    std::int64_t epochSeconds = 0;
    std::int32_t nanoseconds = 0; // 0 ... 999'999'999

    // Seconds since 1970 as a double (the nanoseconds are added, so pre-1970 fractions stay exact
    // as far as a double allows).
    double epochSecondsDouble() const { return double(epochSeconds) + double(nanoseconds) / 1e9; }
    // Milliseconds since 1970, rounded toward negative infinity. Cannot overflow for any value a
    // reader produces (years 0000 to 9999).
    std::int64_t epochMilliseconds() const { return epochSeconds * 1000 + nanoseconds / 1'000'000; }

    friend bool operator==(const UtcTimestamp&, const UtcTimestamp&) = default;
};

// The writable range: 0000-01-01T00:00:00Z ... 9999-12-31T23:59:59Z in epoch seconds.
inline constexpr std::int64_t kMinWritableEpochSeconds = -62167219200;
inline constexpr std::int64_t kMaxWritableEpochSeconds = 253402300799;

std::optional<UtcTimestamp> parseRfc3339(QStringView text);
std::optional<UtcTimestamp> parseRfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC. Moments outside the writable range are clamped to its ends, so the
// result is always a valid RFC 3339 text.
QString formatRfc3339(std::int64_t epochSeconds);
// "YYYY-MM-DDTHH:MM:SS.sssZ" in UTC from milliseconds since 1970 (floor for moments before 1970,
// so -1 ms is "1969-12-31T23:59:59.999Z"). Clamped to the writable range like formatRfc3339.
QString formatRfc3339Milliseconds(std::int64_t epochMilliseconds);

// Seconds since 1970 of an IMF-fixdate text, or none.
std::optional<std::int64_t> parseImfFixdate(QStringView text);
std::optional<std::int64_t> parseImfFixdate(std::string_view text);

// "Sun, 06 Nov 1994 08:49:37 GMT". Clamped to the writable range like formatRfc3339.
QString formatImfFixdate(std::int64_t epochSeconds);

} // namespace velmora
