#include "VelmoraRelay/model/locale_format.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace velmora;

namespace {

TEST(LocaleFormatTest, DateTextsFollowLocaleSkeletonAndZoneInAnyOrder)
{
    // 2023-11-14T22:13:20Z: already the 15th in Tokyo.
    constexpr std::int64_t kInstant = 1'700'000'000;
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
        EXPECT_EQ(locale_format::dateText(kInstant, QString::fromLatin1(c.skeleton), c.locale, QTimeZone(c.zone)),
                  QString::fromUtf8(c.text));
    }
}

} // namespace
