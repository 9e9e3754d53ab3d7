#include "VelmoraRelay/view_kit/velmora_time_of_day.h"

#include "model/application_language_scope.h"
#include "support/qml_offscreen.h"
#include "model/numeric_extremes.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QQuickItem>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <string>

using namespace velmora;
using velmora::test_support::ApplicationLanguageScope;

namespace {

const QTimeZone kUTC = QTimeZone::utc();

std::int64_t at(const QTimeZone& zone, int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone).toSecsSinceEpoch();
}

std::int64_t dayStart(const QTimeZone& zone, QDate date) { return date.startOfDay(zone).toSecsSinceEpoch(); }

void expectRgb(const VelmoraRgb& rgb, double r, double g, double b, const std::string& what)
{
    EXPECT_NEAR(rgb.red, r, 1e-9) << what;
    EXPECT_NEAR(rgb.green, g, 1e-9) << what;
    EXPECT_NEAR(rgb.blue, b, 1e-9) << what;
}

} // namespace

TEST(PaceDeltaLabel, RoundsTheDifferenceToWholePercent)
{
    ApplicationLanguageScope english(QStringLiteral("en"));
    struct Row {
        double delta;
        const char* label;
    };
    const Row rows[] = {
        {0, "ON PACE"},
        {0.004, "ON PACE"},
        {-0.004, "ON PACE"},
        {0.005, "1% UNDER PACE"},
        {-0.005, "1% OVER PACE"},
        {0.123, "12% UNDER PACE"},
        {-0.5, "50% OVER PACE"},
        {-0.0, "ON PACE"},
        // No group separator in long percentages.
        {123.45, "12345% UNDER PACE"},
        // No caption for what is not a finite fraction or does not fit a 64-bit percentage.
        {kNaN, ""},
        {kInf, ""},
        {-kInf, ""},
        {1e300, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(paceDeltaLabel(row.delta).toStdString(), row.label) << row.delta;
}

TEST(PaceDeltaLabel, FollowsTheApplicationLanguage)
{
    struct Row {
        const char* code;
        double delta;
    };
    // Each translation keeps the digits and carries neither the English words nor the format.
    for (const Row& row : {Row{"ja", -0.25}, Row{"th", 0.25}, Row{"vi", -0.25}, Row{"zh-Hans", 0.25}, Row{"ko", -0.25}}) {
        ApplicationLanguageScope language(QString::fromLatin1(row.code));
        const QString label = paceDeltaLabel(row.delta);
        EXPECT_TRUE(label.contains(QStringLiteral("25"))) << row.code << " " << label.toStdString();
        EXPECT_FALSE(label.contains(QStringLiteral("PACE"))) << row.code << " " << label.toStdString();
        EXPECT_FALSE(label.contains(QStringLiteral("%@"))) << row.code;
        EXPECT_NE(paceDeltaLabel(0), QStringLiteral("ON PACE")) << row.code;
    }
}

TEST(FractionalHour, ReadsTheLocalClockOfTheZone)
{
    const QTimeZone kolkata("Asia/Kolkata");
    ASSERT_TRUE(kolkata.isValid());
    struct Row {
        const char* what;
        std::int64_t epoch;
        const QTimeZone& zone;
        double hour;
    };
    const Row rows[] = {
        {"midnight", at(kUTC, 2026, 5, 4), kUTC, 0},
        {"13:30:36", at(kUTC, 2026, 5, 4, 13, 30, 36), kUTC, 13.51},
        {"UTC midnight in Kolkata", at(kUTC, 2026, 5, 4), kolkata, 5.5},
        {"23:59:59", at(kUTC, 2026, 5, 4, 23, 59, 59), kUTC, 23 + 59 / 60.0 + 59 / 3600.0},
        // An instant no calendar holds counts as hour 0.
        {"beyond the calendar", std::numeric_limits<std::int64_t>::max(), kUTC, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(fractionalHour(row.epoch, row.zone), row.hour, 1e-9) << row.what;
}

TEST(CircadianWeightedSeconds, WeighsStepsByTheirMidpointHour)
{
    const std::int64_t midnight = at(kUTC, 2026, 5, 4);
    const auto span = [&](int fromSeconds, int toSeconds) {
        return circadianWeightedSeconds(midnight + fromSeconds, midnight + toSeconds, kUTC);
    };
    struct Row {
        const char* what;
        double got;
        double expected;
    };
    const double h = 3600;
    const Row rows[] = {
        {"00:00 to 01:00", span(0, 3600), 432},
        {"12:00 to 13:00", span(12 * 3600, 13 * 3600), 3600},
        {"empty", span(500, 500), 0},
        {"reversed", span(900, 0), 0},
        // 100 s: one step weighed at its 50th second, 07:00:50.
        {"a single short step", span(7 * 3600, 7 * 3600 + 100), 100 * (0.12 + 0.6 * ((7 + 50 / h) - 6) / 2)},
        // 05:55 to 06:10 crosses 06:00; only its midpoint 06:02:30 counts.
        {"a step across 06:00", span(5 * 3600 + 55 * 60, 6 * 3600 + 10 * 60), 900 * (0.12 + 0.6 * (2.5 / 60) / 2)},
        // An odd step length: midpoint at the whole second below the half, 08:00:01 for 3 s.
        {"an odd step", span(8 * 3600, 8 * 3600 + 3), 3 * (0.72 + 0.28 * (1 / h) / 2)},
        {"the evening ramp", span(23 * 3600, 23 * 3600 + 900), 900 * (1 - 0.88 * (1.125 / 2))},
        {"a whole day", span(0, 24 * 3600), 59040},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.got, row.expected, 1e-6) << row.what;
}

TEST(CircadianWeightedSeconds, LocalDaysAroundClockChangesWeighTheirOwnHours)
{
    // The hour that a clock change skips or repeats lies in the night (weight 0.12): a local day of
    // 23 hours weighs one night hour less than an ordinary day, one of 25 hours one more, and Lord
    // Howe's half-hour change half a night hour.
    struct Row {
        const char* zone;
        QDate date;
        std::int64_t length;
        double weight;
    };
    const Row rows[] = {
        {"America/New_York", QDate(2026, 3, 8), 23 * 3600, 59040 - 432},
        {"America/New_York", QDate(2026, 11, 1), 25 * 3600, 59040 + 432},
        {"America/New_York", QDate(2026, 6, 15), 24 * 3600, 59040},
        {"Europe/Berlin", QDate(2026, 3, 29), 23 * 3600, 59040 - 432},
        {"Europe/Berlin", QDate(2026, 10, 25), 25 * 3600, 59040 + 432},
        {"Australia/Lord_Howe", QDate(2026, 4, 5), 24 * 3600 + 1800, 59040 + 216},
        {"Australia/Lord_Howe", QDate(2026, 10, 4), 24 * 3600 - 1800, 59040 - 216},
    };
    for (const Row& row : rows) {
        const QTimeZone zone(row.zone);
        ASSERT_TRUE(zone.isValid()) << row.zone;
        const std::int64_t start = dayStart(zone, row.date);
        const std::int64_t end = dayStart(zone, row.date.addDays(1));
        const std::string what = std::string(row.zone) + " " + row.date.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(end - start, row.length) << what;
        EXPECT_NEAR(circadianWeightedSeconds(start, end, zone), row.weight, 1e-6) << what;
    }
    // A week that holds a clock change is still seven local days' worth (one night hour less).
    const QTimeZone newYork("America/New_York");
    const QDate monday(2026, 3, 2);
    EXPECT_NEAR(circadianWeightedSeconds(dayStart(newYork, monday), dayStart(newYork, monday.addDays(7)), newYork),
                7 * 59040 - 432, 1e-6);
}

TEST(TimeOfDayColor, InterpolatesBetweenTheKeyHours)
{
    const std::int64_t midnight = at(kUTC, 2026, 5, 4);
    struct Row {
        const char* what;
        int seconds;
        double r, g, b;
    };
    const Row rows[] = {
        {"00:00", 0, 0.07, 0.10, 0.27},
        {"05:30", 5 * 3600 + 1800, 0.11, 0.14, 0.38},
        {"06:30", 6 * 3600 + 1800, 0.11 + 0.57 / 2, 0.14 + 0.16 / 2, 0.38 + 0.18 / 2},
        {"12:00", 12 * 3600, 0.21, 0.7525, 0.96},
        {"17:30", 17 * 3600 + 1800, 0.21, 0.78, 0.96},
        {"20:00", 20 * 3600, 0.98, 0.39, 0.20},
        {"21:00", 21 * 3600, 0.59, 0.275, 0.315},
        {"23:00", 23 * 3600, (0.20 + 0.07) / 2, (0.16 + 0.10) / 2, (0.43 + 0.27) / 2},
    };
    for (const Row& row : rows)
        expectRgb(timeOfDayColor(midnight + row.seconds, kUTC), row.r, row.g, row.b, row.what);
    // The zone's clock decides: 06:30 UTC is noon in Kolkata.
    expectRgb(timeOfDayColor(midnight + 6 * 3600 + 1800, QTimeZone("Asia/Kolkata")), 0.21, 0.7525, 0.96, "Kolkata");
    // The colour of the result is opaque sRGB.
    const QColor color = timeOfDayColor(midnight + 12 * 3600, kUTC).color();
    EXPECT_NEAR(color.greenF(), 0.7525, 1.0 / 65535);
    EXPECT_EQ(color.alpha(), 255);
}

TEST(TimeOfDayGradient, OneStopPerTwoHoursBetweenFourAndTwelve)
{
    const std::int64_t from = at(kUTC, 2026, 5, 4, 6);
    struct Row {
        const char* what;
        std::int64_t span;
        int stops;
    };
    const Row rows[] = {
        {"one hour", 3600, 5},
        {"ten hours", 36000, 6},
        {"ten hours and a second", 36001, 7},
        {"two days", 48 * 3600, 13},
        {"a week", 7 * 24 * 3600, 13},
        {"empty", 0, 5},
        {"reversed", -3600, 5},
    };
    for (const Row& row : rows) {
        const VelmoraLinearGradient gradient = timeOfDayGradient(from, from + row.span, kUTC);
        ASSERT_EQ(gradient.stops().size(), row.stops) << row.what;
        EXPECT_EQ(gradient.stops().front().position(), 0) << row.what;
        EXPECT_EQ(gradient.stops().back().position(), 1) << row.what;
        // From the bottom (the start of the span) to the top.
        EXPECT_EQ(gradient.startPoint(), QPointF(0.5, 1)) << row.what;
        EXPECT_EQ(gradient.endPoint(), QPointF(0.5, 0)) << row.what;
    }
    // Ten hours from 06:00: stops every two hours, each the colour of its moment.
    const VelmoraLinearGradient day = timeOfDayGradient(from, from + 36000, kUTC);
    for (int i = 0; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(day.stops()[i].position(), i / 5.0);
        EXPECT_EQ(day.stops()[i].color(), timeOfDayColor(from + i * 7200, kUTC).color()) << i;
    }
    // In QML the stops are a list of stop values.
    EXPECT_EQ(day.stopList().size(), 6);
    EXPECT_EQ(day.stopList()[2].value<VelmoraGradientStop>(), day.stops()[2]);
    // Laid over a box: bottom centre to top centre.
    const QLinearGradient painted = day.toGradient(QRectF(10, 20, 100, 40));
    EXPECT_EQ(painted.start(), QPointF(60, 60));
    EXPECT_EQ(painted.finalStop(), QPointF(60, 20));
    EXPECT_EQ(painted.stops().size(), 6);
}

TEST(TimeOfDaySingleton, GivesQmlTheGradientAndTheCaption)
{
    ApplicationLanguageScope english(QStringLiteral("en"));
    velmora::testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit

Item {
    property velmoraLinearGradient sky: VelmoraTimeOfDay.gradient(0, 36000)
    property int stopCount: sky.stops.length
    property real secondPosition: sky.stops[1].position
    property point start: sky.startPoint
    property string caption: VelmoraTimeOfDay.paceDeltaLabel(-0.125)
}
)",
                                {}, QSize(10, 10)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* root = view.root();
    EXPECT_EQ(root->property("stopCount").toInt(), 6);
    EXPECT_DOUBLE_EQ(root->property("secondPosition").toDouble(), 0.2);
    EXPECT_EQ(root->property("start").toPointF(), QPointF(0.5, 1));
    EXPECT_EQ(root->property("caption").toString(), QStringLiteral("13% OVER PACE"));
}
