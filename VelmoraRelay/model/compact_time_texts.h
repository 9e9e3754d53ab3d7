#pragma once

// Short texts for the age of a task and the time it has been running, from whole Unix seconds.
// Differences that do not fit in 64 bits are taken as the nearest representable one.

#include <QString>

#include <cstdint>

namespace velmora {

// "now", "%@ min", "%@ hr", "1 day", "%@ days" or "%@ wk" (localized) for the time since `from`;
// "—" for a start before 1. Times up to 59 s ahead count as now, and so does any future time.
QString compactAgeText(std::int64_t fromEpochSeconds, std::int64_t nowEpochSeconds);

// "%@m", "%@h", "%@d" or "%@w" (localized) for the time since `from`, a future start counting as
// 0 s; "—" for a start before 1.
QString compactElapsedText(std::int64_t fromEpochSeconds, std::int64_t nowEpochSeconds);

// The running time as a clock: "07:05" below an hour, "1:02:03" and "27:00:00" from an hour on;
// a future start reads "00:00". Not localized.
QString elapsedClockText(std::int64_t fromEpochSeconds, std::int64_t nowEpochSeconds);

} // namespace velmora
