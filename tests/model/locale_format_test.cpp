// Dates written through ICU: one formatter per locale and skeleton serves every zone and instant,
// and the Gregorian form ignores a locale's own calendar.

#include "VelmoraRelay/model/locale_format.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velmora {
namespace {

// 2026-06-11T22:30:00Z.
constexpr std::int64_t kInstant = 1'781'217'000;

TEST(LocaleFormatTest, DateTextsFollowLocaleSkeletonAndZoneInAnyOrder)
{
    // 2023-11-14T22:13:20Z: already the 15th in Tokyo.
    constexpr std::int64_t kNovember = 1'700'000'000;
    struct Case {
        const char* skeleton;
        QLocale locale;
        QByteArray zone;
        const char* text;
    };
    // Formatters are kept between calls: the same locale and skeleton again, in another zone or
    // after other locales, still gives its own text.
    const Case cases[] = {
        {"MMMd", QLocale(QLocale::English), "UTC", "Nov 14"},
        {"MMMd", QLocale(QLocale::Japanese), "UTC", "11月14日"},
        {"MMMd", QLocale(QLocale::English), "Asia/Tokyo", "Nov 15"},
        {"MMM", QLocale(QLocale::English), "UTC", "Nov"},
        {"d", QLocale(QLocale::German), "UTC", "14"},
        {"MMMd", QLocale(QLocale::German), "UTC", "14. Nov."},
        {"MMMd", QLocale(QLocale::English), "UTC", "Nov 14"},
        {"MMMd", QLocale(QLocale::Japanese), "Asia/Tokyo", "11月15日"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.skeleton << " " << c.locale.name().toStdString() << " " << c.zone.constData());
        EXPECT_EQ(locale_format::dateText(kNovember, QString::fromLatin1(c.skeleton), c.locale, QTimeZone(c.zone)),
                  QString::fromUtf8(c.text));
    }
}

TEST(LocaleFormatTest, EachCallUsesItsOwnZoneAndInstant)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const QTimeZone tokyo(QByteArrayLiteral("Asia/Tokyo"));
    // The same locale and skeleton one after another, in different zones and at different times.
    EXPECT_EQ(locale_format::dateText(kInstant, u"MMMd", english, QTimeZone::utc()), QStringLiteral("Jun 11"));
    EXPECT_EQ(locale_format::dateText(kInstant, u"MMMd", english, berlin), QStringLiteral("Jun 12"));
    EXPECT_EQ(locale_format::dateText(kInstant, u"MMMd", english, tokyo), QStringLiteral("Jun 12"));
    EXPECT_EQ(locale_format::dateText(kInstant - 86400 * 30, u"MMMd", english, QTimeZone::utc()), QStringLiteral("May 12"));
    EXPECT_EQ(locale_format::dateText(kInstant, u"HHmm", QLocale(QLocale::German, QLocale::Germany), berlin),
              QStringLiteral("00:30"));
}

TEST(LocaleFormatTest, TheGregorianFormIgnoresTheLocalesCalendar)
{
    const QLocale thai(QLocale::Thai, QLocale::Thailand);
    // Thai dates count Buddhist years by default; billing days are Gregorian.
    EXPECT_TRUE(locale_format::dateText(kInstant, u"y", thai, QTimeZone::utc()).contains(QStringLiteral("2569")));
    EXPECT_TRUE(locale_format::gregorianDateText(kInstant, u"y", thai, QTimeZone::utc()).contains(QStringLiteral("2026")));
    // ... and the Gregorian form does not leak into the locale's own.
    EXPECT_TRUE(locale_format::dateText(kInstant, u"y", thai, QTimeZone::utc()).contains(QStringLiteral("2569")));
}

TEST(LocaleFormatTest, TheGregorianFormIsTheLocalesOwnWhereItCountsGregorianYears)
{
    struct Case {
        QLocale locale;
        // The year the locale's own calendar counts at the instant, in its digits.
        const char* ownYear;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "2026"},
        {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), "2026"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "2026"},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), "2026"},
        {QLocale(QLocale::Vietnamese, QLocale::Vietnam), "2026"},
        {QLocale(QLocale::Thai, QLocale::Thailand), "2569"},
        {QLocale(QLocale::Persian, QLocale::Iran), "\u06F1\u06F4\u06F0\u06F5"},
    };
    for (const bool gregorianFirst : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.locale.name().toStdString() << (gregorianFirst ? " gregorian first" : " own first"));
            QString gregorian;
            QString own;
            if (gregorianFirst) {
                gregorian = locale_format::gregorianDateText(kInstant, u"yMMMMd", c.locale, QTimeZone::utc());
                own = locale_format::dateText(kInstant, u"yMMMMd", c.locale, QTimeZone::utc());
            } else {
                own = locale_format::dateText(kInstant, u"yMMMMd", c.locale, QTimeZone::utc());
                gregorian = locale_format::gregorianDateText(kInstant, u"yMMMMd", c.locale, QTimeZone::utc());
            }
            const QString ownYear = QString::fromUtf8(c.ownYear);
            EXPECT_TRUE(own.contains(ownYear)) << own.toStdString();
            if (ownYear == u"2026") {
                EXPECT_EQ(gregorian, own);
            } else {
                EXPECT_NE(gregorian, own);
                EXPECT_FALSE(gregorian.contains(ownYear)) << gregorian.toStdString();
            }
        }
    }
}

TEST(LocaleFormatTest, FormattingFromSeveralThreadsAtOnceAgrees)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const QTimeZone zone = t % 2 ? QTimeZone(QByteArrayLiteral("Asia/Tokyo")) : QTimeZone::utc();
            const QString expected = t % 2 ? QStringLiteral("Jun 12") : QStringLiteral("Jun 11");
            for (int i = 0; i < 200; ++i)
                wrong[t] += locale_format::dateText(kInstant, u"MMMd", english, zone) != expected;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[t], 0) << t;
}

} // namespace
} // namespace velmora
