#pragma once

// Turning a provider's usage answer into usage windows, and a reading into the shared usage
// snapshot that every view, widget and the relay read.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"

#include <QByteArrayView>

#include <optional>

namespace boost::json {
class object;
class value;
} // namespace boost::json

namespace velmora {

class Clock;

namespace additional_usage_reading {

// An answer or file body as a JSON object: a syntax error (a top-level fragment included) comes
// back as a json failure, a top level that is not an object as invalidResponse.
Expected<boost::json::object, AdditionalUsageFailure> jsonObject(QByteArrayView data);

// A JSON number that is finite (Booleans are not numbers), as a double; none otherwise.
std::optional<double> number(const boost::json::value* value);
// A JSON text that reads as an RFC 3339 date-time, with or without fractional seconds, as seconds
// since 1970; none for anything else (numbers are not dates).
std::optional<double> date(const boost::json::value* value);

// The windows of one accepted answer of Cursor, Antigravity, GLM or OpenCode, in the provider's
// order; never empty. A JSON syntax error comes back as a json failure; a top level that is not an
// object is invalidResponse; an answer without a usable window is unavailable. GLM's own "code"
// and "success" members are judged first (401/403 needsAuth, 429 rateLimited 300 s, a reported
// failure invalidResponse). Not for CodeBuddy, which maps its own answers.
Expected<QList<AdditionalUsageWindow>, AdditionalUsageFailure> windows(QByteArrayView data,
                                                                       AdditionalUsageProvider provider);

// Whole seconds since 1970 (truncated toward zero) of a time that is finite, after 1970 and
// before 10,000,000,000 s; none for anything else.
std::optional<std::int64_t> epochSeconds(std::optional<double> secondsSince1970);

// The reading as the provider's usage snapshot: at most 12 usable windows (finite percentage in
// 0 ... 100, an id of 1 to 64 of [A-Za-z0-9_.-], the first of each id) as quota windows, the first
// window of each horizon as an allowance window and, with a reset after the fetch and a duration
// of up to a year, as a usage window. A reading with nothing usable, or with an unusable fetch
// time, gives the unavailable snapshot at the clock's time.
CodexUsageSnapshot usageSnapshot(const AdditionalUsageReading& reading, AdditionalUsageProvider provider,
                                 const Clock& clock);

} // namespace additional_usage_reading

} // namespace velmora
