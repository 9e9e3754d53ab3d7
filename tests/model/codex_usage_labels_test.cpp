/*
 * Pins the English texts built from usage windows, quota windows and snapshots, along with the
 * arithmetic and the character check that belong to them. The larger tests are tables: a small
 * helper builds a record with just the fields that matter, the function under test turns it into a
 * text or value, and the loop compares the two. Translations come from a table kept outside the
 * tests and replaced per language, so a test that installs one must take it out again before the
 * next test runs. Tests that compare translated wording also hold a scope object for English while
 * they run.
 */
#include "VelmoraRelay/model/agent_usage_quota_window.h"
#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include "english_language_scope.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

using namespace velmora;

namespace {

// Sets only the horizon and the duration, the two inputs that the duration label is checked
// against here. The fractions and the reset time keep their defaults.
CodexUsageWindow windowOf(CodexUsageHorizon horizon, std::optional<std::int64_t> minutes)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.durationMinutes = minutes;
    return w;
}

// The share and the two amounts are independent arguments and are not checked against each other,
// so a row can give amounts that exceed the total or leave them out and still carry a share to
// fall back on. The unit defaults to credits; a row that needs a window without a unit has to pass
// std::nullopt explicitly.
AgentUsageQuotaWindow labelsQuota(double usedFraction, std::optional<double> used, std::optional<double> total,
                            std::optional<AgentUsageQuotaUnit> unit = AgentUsageQuotaUnit::credits)
{
    AgentUsageQuotaWindow q;
    q.id = QStringLiteral("q");
    q.label = QStringLiteral("Included usage");
    q.usedFraction = usedFraction;
    q.usedAmount = used;
    q.totalAmount = total;
    q.unit = unit;
    return q;
}

// Gives every key a marked translation, so that a test sees which texts went through the table.
class MarkedEnglish : public ::testing::Test {
protected:
    // Installs the marked table before each test of the fixture. Only the listed keys get marks,
    // so an unmarked result means that the text was not looked up or is not one of these keys.
    void SetUp() override
    {
        QHash<QString, QString> table;
        for (const char* key : {"Weekly limit", "Bonus Pack", "Week", "7 days", "%@ days", "%@ min", "%@ hours"})
            table.insert(QString::fromUtf8(key), QStringLiteral("«%1»").arg(QString::fromUtf8(key)));
        localized_text_detail::replaceTable(VelmoraLanguage::english, table);
    }
    // Passing std::nullopt instead of a table removes the marked one. Without this step the marks
    // would still be in force for tests that run later in the same process and expect plain
    // English.
    void TearDown() override { localized_text_detail::replaceTable(VelmoraLanguage::english, std::nullopt); }

    // As a member, the scope is built before SetUp and destroyed after TearDown, so English is in
    // force for the whole time the marked table is installed.
    test_support::EnglishLanguageScope english;
};

} // namespace

// The duration decides the label and the horizon is used only when there is none: 180 minutes on
// the five-hour horizon gives "3 hours", while a missing duration on the week horizon gives
// "Week". Whole days are preferred to whole hours, and those to minutes: 2880 is both 2 days and
// 48 hours and becomes "2 days", 120 becomes "2 hours", and 90 divides by neither and stays "90
// min". Zero divides by everything, hence "0 days". The largest 64-bit value is not a multiple of
// 60, so it is shown in minutes, unshortened.
TEST(CodexUsageLabelsTest, DurationLabels)
{
    test_support::EnglishLanguageScope english;
    const struct {
        std::optional<std::int64_t> minutes;
        CodexUsageHorizon horizon;
        const char* label;
    } rows[] = {
        {60, CodexUsageHorizon::focus, "1 hour"},
        {300, CodexUsageHorizon::fiveHour, "5 hour"},
        {1440, CodexUsageHorizon::today, "Today"},
        {10080, CodexUsageHorizon::week, "7 days"},
        {180, CodexUsageHorizon::fiveHour, "3 hours"},
        {45, CodexUsageHorizon::focus, "45 min"},
        {90, CodexUsageHorizon::focus, "90 min"},
        {120, CodexUsageHorizon::focus, "2 hours"},
        {2880, CodexUsageHorizon::today, "2 days"},
        {4320, CodexUsageHorizon::week, "3 days"},
        {43200, CodexUsageHorizon::month, "30 days"},
        {0, CodexUsageHorizon::focus, "0 days"},
        {-90, CodexUsageHorizon::focus, "-90 min"},
        {-120, CodexUsageHorizon::focus, "-2 hours"},
        {std::numeric_limits<std::int64_t>::max(), CodexUsageHorizon::month, "9223372036854775807 min"},
        {std::nullopt, CodexUsageHorizon::week, "Week"},
        {std::nullopt, CodexUsageHorizon::month, "Billing month"},
    };
    for (const auto& row : rows) {
        // The failure message shows the minutes of the row, with -1 standing for a missing
        // duration.
        EXPECT_EQ(codex_usage_window::durationLabel(windowOf(row.horizon, row.minutes)), QString::fromUtf8(row.label))
            << (row.minutes ? *row.minutes : -1);
    }
}

// Each horizon has two texts, a full label and a short tag. The full labels of week and month are
// the same ones that a window without a duration falls back to.
TEST(CodexUsageLabelsTest, HorizonLabels)
{
    test_support::EnglishLanguageScope english;
    const struct {
        CodexUsageHorizon horizon;
        const char* label;
        const char* tag;
    } rows[] = {
        {CodexUsageHorizon::focus, "Current pace", "NOW"},   {CodexUsageHorizon::fiveHour, "5 hour", "5H"},
        {CodexUsageHorizon::today, "Today", "DAY"},          {CodexUsageHorizon::week, "Week", "WK"},
        {CodexUsageHorizon::month, "Billing month", "MO"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(codex_usage_horizon::label(row.horizon), QLatin1String(row.label));
        EXPECT_EQ(codex_usage_horizon::shortLabel(row.horizon), QLatin1String(row.tag));
    }
}

// Covers both sources of a duration label, the minutes and the horizon. Were a number put into the
// format before the lookup, "3 days" would be searched for, which is not a key of the marked
// table, and the marks would be missing.
TEST_F(MarkedEnglish, LabelsGoThroughTheTable)
{
    EXPECT_EQ(codex_usage_window::durationLabel(windowOf(CodexUsageHorizon::week, 10080)), u"«7 days»");
    EXPECT_EQ(codex_usage_window::durationLabel(windowOf(CodexUsageHorizon::week, std::nullopt)), u"«Week»");
    // Formats are looked up, then filled; the table's marks stay around the filled number.
    EXPECT_EQ(codex_usage_window::durationLabel(windowOf(CodexUsageHorizon::week, 4320)), u"«3 days»");
    EXPECT_EQ(codex_usage_window::durationLabel(windowOf(CodexUsageHorizon::focus, 45)), u"«45 min»");
}

// The name must match exactly before it is translated: a lower-case first letter or a trailing
// space is enough to leave the label as it came. An empty label stays empty.
TEST_F(MarkedEnglish, OnlyKnownQuotaNamesAreTranslated)
{
    const struct {
        const char* label;
        const char* shown;
    } rows[] = {
        {"Weekly limit", "«Weekly limit»"},
        {"Bonus Pack", "«Bonus Pack»"},
        {"weekly limit", "weekly limit"},
        {"Weekly limit ", "Weekly limit "},
        // A label that is a table key but not a quota name is shown as the provider wrote it.
        {"Week", "Week"},
        {"", ""},
    };
    for (const auto& row : rows) {
        AgentUsageQuotaWindow q;
        q.label = QString::fromUtf8(row.label);
        EXPECT_EQ(agent_usage_quota_window::displayLabel(q), QString::fromUtf8(row.shown)) << row.label;
    }
}

// Guards the list of quota names that may be translated. A name absent from that list would come
// back unchanged even though the table has an entry for it, so each one must yield the marker
// text. A new quota name has to be added here as well to be covered.
TEST(CodexUsageLabelsTest, EveryKnownQuotaNameIsAKey)
{
    test_support::EnglishLanguageScope english;
    const char* names[] = {"Provider allowance",
                           "Five-hour limit",
                           "Weekly limit",
                           "Included usage",
                           "API usage",
                           "On demand spending limit",
                           "Rolling limit",
                           "Monthly limit",
                           "MCP monthly limit",
                           "Free Plan Subscription",
                           "Bonus Pack",
                           "Top-Up Pack",
                           "Pro Plan Monthly Subscription",
                           "Pro Plan Annual Subscription",
                           "Pro Plan Trial Subscription",
                           "Bonus Quota"};
    QHash<QString, QString> table;
    for (const char* name : names)
        table.insert(QString::fromUtf8(name), QStringLiteral("translated"));
    // Replaces the English table as a whole, which is why the scope above must make English the
    // language in use for the lookups below.
    localized_text_detail::replaceTable(VelmoraLanguage::english, table);
    for (const char* name : names) {
        AgentUsageQuotaWindow q;
        q.label = QString::fromUtf8(name);
        EXPECT_EQ(agent_usage_quota_window::displayLabel(q), u"translated") << name;
    }
    // There is no fixture here to clean up, so the table is removed by hand. The loop uses EXPECT
    // rather than ASSERT, which means that a mismatch does not return early and skip this line.
    localized_text_detail::replaceTable(VelmoraLanguage::english, std::nullopt);
}

// The remaining amount is total minus used, 100 - 12.5 = 87.5, and exists only if the unit and
// both amounts are present and finite, the total is above zero and the used amount lies between
// zero and the total. Using exactly all of it gives 0, which differs from no result. The negative
// total needs its own check: with -5 used of -1 the subtraction would give a harmless-looking 4.
TEST(CodexUsageLabelsTest, RemainingAmount)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        AgentUsageQuotaWindow window;
        std::optional<double> remaining;
    } rows[] = {
        {"within the total", labelsQuota(0.125, 12.5, 100), 87.5},
        {"all used", labelsQuota(1, 100, 100), 0.0},
        {"nothing used", labelsQuota(0, 0, 100), 100.0},
        {"more used than the total", labelsQuota(1.2, 120, 100), std::nullopt},
        {"no unit", labelsQuota(0.1, 10, 100, std::nullopt), std::nullopt},
        {"no used amount", labelsQuota(0.1, std::nullopt, 100), std::nullopt},
        {"no total", labelsQuota(0.1, 10, std::nullopt), std::nullopt},
        {"total 0", labelsQuota(0, 0, 0), std::nullopt},
        {"negative total", labelsQuota(0, -5, -1), std::nullopt},
        {"negative used amount", labelsQuota(0, -1, 100), std::nullopt},
        {"infinite total", labelsQuota(0, 1, inf), std::nullopt},
        {"used not a number", labelsQuota(0, nan, 100), std::nullopt},
        {"total not a number", labelsQuota(0, 1, nan), std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(agent_usage_quota_window::remainingAmount(row.window), row.remaining) << row.name;
}

// The text shows the amounts when they are usable and otherwise the share as a whole percentage:
// 120 of 100 credits becomes "120% used", taken from the fraction 1.2. The share is not clamped,
// so 150% and -25% appear as they are. Only the number format follows the locale passed in; the
// words stay English even with the German one.
TEST(CodexUsageLabelsTest, UsageTexts)
{
    test_support::EnglishLanguageScope english;
    // Both locales are spelled out so that the separators expected below do not depend on the
    // settings of the machine running the tests.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale germany(QLocale::German, QLocale::Germany);
    const struct {
        const char* name;
        AgentUsageQuotaWindow window;
        QLocale locale;
        const char* text;
    } rows[] = {
        {"amounts", labelsQuota(0.125, 12.5, 100), us, "12.5 / 100 credits used"},
        {"amounts in the system locale", labelsQuota(0.125, 12.5, 100), germany, "12,5 / 100 credits used"},
        {"grouping and two fraction digits", labelsQuota(0.5, 1234.567, 5000), us, "1,234.57 / 5,000 credits used"},
        {"grouping in the system locale", labelsQuota(0.5, 1234.567, 5000), germany, "1.234,57 / 5.000 credits used"},
        {"at most two digits, half to even", labelsQuota(0.5, 0.125, 1), us, "0.12 / 1 credits used"},
        {"over the total falls back to the share", labelsQuota(1.2, 120, 100), us, "120% used"},
        {"no unit falls back to the share", labelsQuota(0.1, 10, 100, std::nullopt), us, "10% used"},
        {"share rounded", labelsQuota(0.426, std::nullopt, std::nullopt), us, "43% used"},
        {"share above one", labelsQuota(1.5, std::nullopt, std::nullopt), us, "150% used"},
        {"negative share", labelsQuota(-0.25, std::nullopt, std::nullopt), us, "-25% used"},
        // printf rounds exact halves to even.
        {"share exactly half a percent", labelsQuota(0.125, std::nullopt, std::nullopt), us, "12% used"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(agent_usage_quota_window::usageText(row.window, row.locale), QString::fromUtf8(row.text)) << row.name;
}

// The age is the given time minus the time of the snapshot, cut down to whole units: 90 seconds
// reads as "1m ago", 30 seconds as "just now" and three times 86400 seconds as "3d ago".
TEST(CodexUsageLabelsTest, LastKnownCaption)
{
    test_support::EnglishLanguageScope english;
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = 1'700'000'000;
    EXPECT_EQ(codex_usage_snapshot::lastKnownText(s, 1'700'000'090), u"Last known · 1m ago");
    EXPECT_EQ(codex_usage_snapshot::lastKnownText(s, 1'700'000'030), u"Last known · just now");
    EXPECT_EQ(codex_usage_snapshot::lastKnownText(s, 1'700'000'000 + 3 * 86400), u"Last known · 3d ago");
}

// Characters below U+0020 and U+007F count as control characters. U+0085 does not, although
// Unicode classes it as one, and neither does the invisible U+200B. The row built from QChar(0) is
// a string of length one, not an empty string, so it checks that a zero character does not end the
// scan.
TEST(CodexUsageLabelsTest, ControlCharacters)
{
    const struct {
        QString text;
        bool control;
    } rows[] = {
        {QString(), false},
        {QStringLiteral("Weekly limit"), false},
        {QStringLiteral("tab\there"), true},
        {QStringLiteral("line\n"), true},
        {QString(QChar(0)), true},
        {QStringLiteral("delete\u007f"), true},
        {QStringLiteral("space "), false},
        {QStringLiteral("next line\u0085"), false},
        {QStringLiteral("zero width\u200b"), false},
        {QStringLiteral("emoji \U0001F600"), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(containsControlCharacters(row.text), row.control) << row.text.toStdString();
}
