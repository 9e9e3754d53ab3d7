#include "VelmoraRelay/model/locale_format.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::locale_format {

namespace {

icu::UnicodeString unicode(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString qString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    // "en_US", "zh_CN", "th_TH": ICU reads Qt's names directly.
    return icu::Locale(locale.name().toLatin1().constData());
}

std::unique_ptr<icu::TimeZone> icuTimeZone(const QTimeZone& timeZone, std::int64_t epochSeconds)
{
    if (timeZone.isValid()) {
        std::unique_ptr<icu::TimeZone> zone(
            icu::TimeZone::createTimeZone(unicode(QString::fromLatin1(timeZone.id()))));
        if (zone && *zone != icu::TimeZone::getUnknown())
            return zone;
        // Offset zones such as "UTC+05:30" have no ICU identifier.
        const QDateTime instant = QDateTime::fromSecsSinceEpoch(epochSeconds, QTimeZone::utc());
        const int offset = instant.isValid() ? timeZone.offsetFromUtc(instant) : timeZone.standardTimeOffset(QDateTime::currentDateTimeUtc());
        return std::make_unique<icu::SimpleTimeZone>(offset * 1000, unicode(QString::fromLatin1(timeZone.id())));
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

} // namespace

QString decimalText(double value, const QLocale& locale, int minFractionDigits, int maxFractionDigits)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(icuLocale(locale))
            .precision(icu::number::Precision::minMaxFraction(minFractionDigits, maxFractionDigits))
            .roundingMode(UNUM_ROUND_HALFEVEN)
            .grouping(UNUM_GROUPING_AUTO)
            .formatDouble(value, status);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return locale.toString(value, 'f', maxFractionDigits);
    return qString(text);
}

namespace {

QString formattedDate(std::int64_t epochSeconds, QStringView skeleton, const icu::Locale& loc, const QTimeZone& timeZone)
{
    // Making a pattern generator and a formatter loads the locale's calendar data, which costs far
    // more than formatting: each thread keeps the formatter of every locale and skeleton it has
    // used (views redraw the same few many times a minute), and one pattern generator per locale,
    // which serves every skeleton of that locale (a page's first texts ask for several).
    struct Cached {
        icu::Locale locale;
        std::unique_ptr<icu::SimpleDateFormat> format;
        // The zone the formatter holds when it is one ICU knows by name (its rules cover every
        // instant); empty otherwise.
        QByteArray zoneId;
    };
    thread_local std::unordered_map<std::string, Cached> formats;
    std::string key = std::string(loc.getName()) + '|' + skeleton.toString().toStdString();
    auto found = formats.find(key);
    if (found == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        thread_local std::unordered_map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
        auto generator = generators.find(loc.getName());
        if (generator == generators.end()) {
            std::unique_ptr<icu::DateTimePatternGenerator> made(icu::DateTimePatternGenerator::createInstance(loc, status));
            if (U_FAILURE(status) || !made)
                return {};
            if (generators.size() >= 16)
                generators.clear();
            generator = generators.emplace(loc.getName(), std::move(made)).first;
        }
        const icu::UnicodeString pattern = generator->second->getBestPattern(unicode(skeleton), status);
        if (U_FAILURE(status))
            return {};
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
        if (U_FAILURE(status))
            return {};
        if (formats.size() >= 64)
            formats.clear();
        found = formats.emplace(std::move(key), Cached{loc, std::move(format)}).first;
    }
    Cached& cached = found->second;
    icu::SimpleDateFormat& format = *cached.format;
    if (cached.zoneId.isEmpty() || cached.zoneId != timeZone.id() || !timeZone.isValid()) {
        std::unique_ptr<icu::TimeZone> zone = icuTimeZone(timeZone, epochSeconds);
        const bool named = timeZone.isValid() && zone->getDynamicClassID() != icu::SimpleTimeZone::getStaticClassID();
        format.adoptTimeZone(zone.release());
        cached.zoneId = named ? timeZone.id() : QByteArray();
    }
    icu::UnicodeString out;
    // UDate is milliseconds in a double: exact for every instant a calendar can show.
    format.format(UDate(double(epochSeconds) * 1000.0), out);
    return qString(out);
}

// Whether the locale's dates are Gregorian without asking: its own calendar keyword, else the first
// calendar its region prefers. Kept per locale name and thread.
bool countsGregorianYears(const icu::Locale& loc)
{
    thread_local std::unordered_map<std::string, bool> answers;
    const auto known = answers.find(loc.getName());
    if (known != answers.end())
        return known->second;
    UErrorCode status = U_ZERO_ERROR;
    char keyword[64] = {};
    const int32_t length = loc.getKeywordValue("calendar", keyword, int32_t(sizeof keyword), status);
    bool gregorian = false;
    if (U_SUCCESS(status) && length > 0 && length < int32_t(sizeof keyword)) {
        gregorian = std::string_view(keyword, std::size_t(length)) == "gregorian";
    } else if (U_SUCCESS(status) && length == 0) {
        std::unique_ptr<icu::StringEnumeration> preferred(icu::Calendar::getKeywordValuesForLocale("calendar", loc, true, status));
        const char* first = U_SUCCESS(status) && preferred ? preferred->next(nullptr, status) : nullptr;
        gregorian = U_SUCCESS(status) && first && std::string_view(first) == "gregorian";
    }
    if (answers.size() >= 16)
        answers.clear();
    answers.emplace(loc.getName(), gregorian);
    return gregorian;
}

} // namespace

QString dateText(std::int64_t epochSeconds, QStringView skeleton, const QLocale& locale, const QTimeZone& timeZone)
{
    return formattedDate(epochSeconds, skeleton, icuLocale(locale), timeZone);
}

QString gregorianDateText(std::int64_t epochSeconds, QStringView skeleton, const QLocale& locale,
                          const QTimeZone& timeZone)
{
    icu::Locale loc = icuLocale(locale);
    // A locale that counts in Gregorian years anyway keeps its own name, so that its formatters
    // and its pattern generator (the locale's calendar data, loaded once) serve both forms.
    if (!countsGregorianYears(loc)) {
        UErrorCode status = U_ZERO_ERROR;
        loc.setKeywordValue("calendar", "gregorian", status);
    }
    return formattedDate(epochSeconds, skeleton, loc, timeZone);
}

} // namespace velmora::locale_format
