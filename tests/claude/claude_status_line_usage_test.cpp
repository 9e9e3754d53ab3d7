/*
 * Checks how a status line payload becomes a ClaudeStatusLineUsage and how that value survives
 * JSON encoding. The helpers usageOf and window glue payloads together from raw JSON fragments, so
 * a wrong type or an odd number reaches the parser exactly as written. The receipt time is fixed,
 * which puts the reset times at known distances from it. Refusal has two levels: a bad window is
 * dropped while the usage stays, but a bad body yields no usage at all. Reset labels are tested
 * apart from payloads, one language and time zone per row.
 */
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "model/application_language_scope.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

const QDateTime kUsageReceived = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Both arguments are pasted in unescaped: rateLimits has to be a whole JSON value, and extra, if
// given, has to begin with a comma because it follows that value directly.
std::optional<ClaudeStatusLineUsage> usageOf(const QByteArray& rateLimits, const QByteArray& extra = {})
{
    return ClaudeStatusLineUsage::fromPayload(R"({"session_id":"s","rate_limits":)" + rateLimits + extra + "}", kUsageReceived);
}

QByteArray window(const QByteArray& used, const QByteArray& resetsAt)
{
    return R"({"used_percentage":)" + used + R"(,"resets_at":)" + resetsAt + "}";
}

TEST(ClaudeStatusLineUsageTest, WindowChecks)
{
    struct Case {
        QByteArray used;
        QByteArray resetsAt;
        std::optional<std::int64_t> percent; // none: the window is dropped
    };
    // Range is checked before rounding: 100.01 would round to 100 yet is dropped. Halves round up,
    // so 2.5 gives 3. The reset must lie after receipt, and 18,060 seconds after it (five hours
    // and a minute) still passes while half a second more does not.
    const QList<Case> cases = {
        {"100", "1700003600", 100}, {"100.01", "1700003600", std::nullopt}, {"-0.5", "1700003600", std::nullopt},
        {"true", "1700003600", std::nullopt}, {"99.5", "1700003600", 100}, {"2.5", "1700003600", 3},
        {"0.4", "1700003600", 0}, {"49.5", "1700003600", 50},
        {"10", "1700000000", std::nullopt}, {"10", "1700018060", 10}, {"10", "1700018060.5", std::nullopt},
        {"10", "\"2023-11-15T00:00:00Z\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.used + " " + c.resetsAt).toStdString());
        const auto usage = usageOf(R"({"five_hour":)" + window(c.used, c.resetsAt) + "}");
        ASSERT_TRUE(usage);
        if (!c.percent) {
            EXPECT_TRUE(usage->windows.empty());
            continue;
        }
        ASSERT_EQ(usage->windows.size(), 1u);
        EXPECT_EQ(usage->windows[0].horizon, ClaudeUsageHorizon::session);
        EXPECT_EQ(usage->windows[0].usedPercent, *c.percent);
        EXPECT_FALSE(usage->windows[0].resetLabel.isEmpty());
    }
}

TEST(ClaudeStatusLineUsageTest, WindowOrderAndSource)
{
    // The week is written first on purpose of order: the result lists the session window first
    // whatever the payload's member order.
    const QByteArray both = R"({"seven_day":)" + window("20", "1700500000") + R"(,"five_hour":)"
        + window("10", "1700010000") + "}";
    const auto usage = usageOf(both, R"(,"source":"plugin")");
    ASSERT_TRUE(usage);
    ASSERT_EQ(usage->windows.size(), 2u);
    EXPECT_EQ(usage->windows[0].horizon, ClaudeUsageHorizon::session);
    EXPECT_EQ(usage->windows[1].horizon, ClaudeUsageHorizon::week);
    EXPECT_EQ(usage->source, ClaudeStatusLineUsage::Source::plugin);
    // The source is matched with its case, so "Plugin" is not the plugin and falls back to the
    // status line.
    EXPECT_EQ(usageOf(both, R"(,"source":"Plugin")")->source, ClaudeStatusLineUsage::Source::statusLine);

    // A reset at second 1 is long past, so the session window is dropped and the week moves up to
    // index 0.
    const auto weekOnly = usageOf(R"({"five_hour":)" + window("10", "1") + R"(,"seven_day":)" + window("20", "1700500000") + "}");
    ASSERT_EQ(weekOnly->windows.size(), 1u);
    EXPECT_EQ(weekOnly->windows[0].horizon, ClaudeUsageHorizon::week);

    const auto none = ClaudeStatusLineUsage::fromPayload(R"({"session_id":"s"})", kUsageReceived);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->windows.empty());
}

TEST(ClaudeStatusLineUsageTest, RefusedBodies)
{
    const QByteArray head = R"({"session_id":"s","pad":")";
    // The 2 stands for the closing quote and brace, which brings the body to exactly
    // kMaxPayloadBytes.
    QByteArray exact = head + QByteArray(ClaudeStatusLineUsage::kMaxPayloadBytes - head.size() - 2, 'p') + "\"}";
    EXPECT_TRUE(ClaudeStatusLineUsage::fromPayload(exact, kUsageReceived));
    // Inserting before the closing quote and brace keeps the JSON well formed, so size alone can
    // be what refuses it.
    exact.insert(exact.size() - 2, 'p');
    EXPECT_FALSE(ClaudeStatusLineUsage::fromPayload(exact, kUsageReceived));
    for (const QByteArray& body : {QByteArray("[]"), QByteArray("3"), QByteArray("{"), QByteArray(R"({"session_id":""})"),
                                   QByteArray(R"({"session_id":5})")})
        EXPECT_FALSE(ClaudeStatusLineUsage::fromPayload(body, kUsageReceived)) << body.toStdString();
}

TEST(ClaudeStatusLineUsageTest, JsonRoundTrip)
{
    auto usage = usageOf(R"({"five_hour":)" + window("10", "1700010000.25") + R"(,"seven_day":)"
                         + window("20", "1700500000") + "}");
    ASSERT_TRUE(usage);
    const QByteArray json = json::encodeJson(*usage).value();
    EXPECT_EQ(json::decodeJson<ClaudeStatusLineUsage>(json).value(), *usage);
    // Dates are encoded as seconds since 2001-01-01 UTC: 1,700,000,000 - 978,307,200 =
    // 721,692,800.
    EXPECT_TRUE(json.contains(R"("receivedAt":721692800)"));
    EXPECT_FALSE(json::decodeJson<ClaudeStatusLineUsage>(R"({"windows":[],"receivedAt":1})"));
    EXPECT_FALSE(json::decodeJson<ClaudeStatusLineUsage>(R"({"windows":[],"receivedAt":1,"source":"x"})"));
    EXPECT_FALSE(json::decodeJson<ClaudeUsageWindow>(R"({"horizon":"day","usedPercent":1,"resetLabel":""})"));
    const auto noReset = json::decodeJson<ClaudeUsageWindow>(R"({"horizon":"week","usedPercent":1,"resetLabel":"x"})");
    ASSERT_TRUE(noReset);
    EXPECT_FALSE(noReset->resetsAt);
    EXPECT_FALSE(json::encodeJson(*noReset).value().contains("resetsAt"));
}

} // namespace
// The reset label follows the application language's own date format, not one fixed pattern.
TEST(ClaudeResetLabelTest, FollowsTheApplicationLanguage)
{
    const QDateTime resetsAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); // 2023-11-14T22:13:20Z
    const struct {
        const char* language;
        QTimeZone zone;
        const char* label;
    } rows[] = {
        // English puts a narrow no-break space before the day period.
        {"en", QTimeZone::utc(), "Nov 14, 2023, 10:13\u202fPM"},
        {"en", QTimeZone("Asia/Tokyo"), "Nov 15, 2023, 7:13\u202fAM"},
        {"ja", QTimeZone("Asia/Tokyo"), "2023年11月15日 7:13"},
        {"zh-Hans", QTimeZone::utc(), "2023年11月14日 22:13"},
        {"vi", QTimeZone::utc(), "22:13 14 thg 11, 2023"},
    };
    for (const auto& row : rows) {
        test_support::ApplicationLanguageScope language(QString::fromLatin1(row.language));
        // Tokyo is nine hours ahead, so 22:13 UTC reads 7:13 on the next day.
        EXPECT_EQ(claudeResetLabel(resetsAt, row.zone), QString::fromUtf8(row.label))
            << row.language << " " << row.zone.id().constData();
    }
}

} // namespace velmora
