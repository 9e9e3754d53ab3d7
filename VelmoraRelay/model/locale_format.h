#pragma once

// Number and date texts in a given locale and time zone, through ICU (the same engine the
// platform's own formatters use), so that every surface writes numbers and dates alike.

#include <QString>
#include <QStringView>

#include <cstdint>

class QLocale;
class QTimeZone;

namespace velmora::locale_format {

// The value with at least `minFractionDigits` and at most `maxFractionDigits` fraction digits,
// rounded half to even, with the locale's digits, decimal sign and grouping. NaN and infinities
// give the locale's symbols for them.
QString decimalText(double value, const QLocale& locale, int minFractionDigits, int maxFractionDigits);

// The instant `epochSeconds` after 1970-01-01 00:00 UTC written with the locale's best pattern for
// the date-field skeleton (for example "MMMdJJmmss"), in the locale's calendar and the given zone.
// A zone that ICU does not know by its identifier is used by its offset at that instant.
QString dateText(std::int64_t epochSeconds, QStringView skeleton, const QLocale& locale, const QTimeZone& timeZone);
// The same in the Gregorian calendar whatever the locale's own (billing days are Gregorian days).
QString gregorianDateText(std::int64_t epochSeconds, QStringView skeleton, const QLocale& locale,
                          const QTimeZone& timeZone);

} // namespace velmora::locale_format
