/*
 * Fixes the JSON form of the usage snapshot and the rules around it: defaults and failures when
 * reading, the availability that applies at a given time, the placeholder snapshots, and equality
 * with hashing. One richly filled snapshot serves as the common starting point; tests write it,
 * read it back, or change a copy field by field. Its expected text is stored beside it, so the two
 * have to be edited together.
 */
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/codex_work_value_snapshot.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmora;

namespace {


// Builds the record by decoding JSON. A helper that returns a value cannot use ASSERT, which needs
// a void function, so it records the failure with EXPECT and returns a default record to let the
// test go on.
CodexWorkValueSnapshot workValue(const char* text)
{
    auto read = json::decodeJson<CodexWorkValueSnapshot>(QByteArray(text));
    EXPECT_TRUE(read.has_value()) << text;
    return read ? *read : CodexWorkValueSnapshot{};
}

// Turns a JSON value into bytes for exact comparison. If writing fails, the failure is recorded
// and an empty array is returned, which then also fails the comparison in the caller.
QByteArray written(const boost::json::value& v)
{
    auto bytes = json::write(v);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : QByteArray();
}

// Hands the result back unchecked, because some tests expect a snapshot and others look at the
// kind and path of the error.
Expected<CodexUsageSnapshot, json::DecodingError> readSnapshot(const QByteArray& text)
{
    return json::decodeJson<CodexUsageSnapshot>(text);
}

// Gives nearly every field a value that differs from its default, so that one lost in writing or
// reading shows up in a comparison. The sample flag and the compacted flag stay false, and the
// rate limit group has no display name; the tests below set these themselves where they need them.
CodexUsageSnapshot populated()
{
    CodexUsageSnapshot s;
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = 0.25;
    // This member is written under the key "elapsedFraction", not under its own name.
    w.observedElapsedFraction = 0.5;
    w.resetAtEpochSeconds = 1'700'000'000;
    w.durationMinutes = 10080;
    s.windows = {w};
    // The second day has none of its optional values and must be written as its day offset alone,
    // which shows that absent values are left out and not written as null.
    s.billingDays = {{-1, 0.1, 0.2, 1234}, {0, std::nullopt, std::nullopt, std::nullopt}};
    s.generatedAtEpochSeconds = 1'700'000'100;
    s.availability = CodexUsageAvailability::stale;
    s.source = QStringLiteral("Codex");
    s.message = QStringLiteral("Paused");
    s.rateLimitGroups = {{QStringLiteral("codex"), std::nullopt, {{CodexUsageHorizon::fiveHour, 0.5}}}};
    s.allowanceWindows = {{CodexUsageHorizon::week, 0.25}};
    // Must stay in step with the work value in the expected text below and with the altered copy
    // in the equality test, which differs from it only in the estimated amount.
    s.workValue = workValue(R"({"status":"ready","reason":"collecting","estimatedRemainingUSD":12.5,"generatedAtEpochSeconds":1,"sampleCount":2,"observedPercentagePoints":3.5,"observedCostUSD":4.25,"pricingVersion":"v1"})");
    AgentUsageQuotaWindow q;
    q.id = QStringLiteral("credits");
    q.label = QStringLiteral("Credits");
    q.usedFraction = 0.5;
    q.resetAtEpochSeconds = 1'700'003'600;
    q.usedAmount = 50;
    q.totalAmount = 100;
    q.unit = AgentUsageQuotaUnit::credits;
    q.expiresAtEpochSeconds = 1'800'000'000;
    s.quotaWindows = {q};
    return s;
}

// The expected text of populated() up to the quota windows. It ends with a comma, so it is not
// valid JSON by itself; the test appends the quota list and the closing brace. The order of the
// keys is part of the comparison.
const QByteArray kPopulatedHead =
    R"({"windows":[{"horizon":"week","usedFraction":0.25,"resetAtEpochSeconds":1700000000,"durationMinutes":10080,)"
    R"("elapsedFraction":0.5}],"billingDays":[{"dayOffset":-1,"actualFraction":0.1,"recommendedFraction":0.2,)"
    R"("tokenCount":1234},{"dayOffset":0}],"generatedAtEpochSeconds":1700000100,"isSample":false,)"
    R"("availability":"stale","source":"Codex","message":"Paused","rateLimitGroups":[{"limitID":"codex",)"
    R"("windows":[{"horizon":"fiveHour","usedFraction":0.5}]}],"allowanceWindows":[{"horizon":"week",)"
    R"("usedFraction":0.25}],"workValue":{"status":"ready","reason":"collecting","estimatedRemainingUSD":12.5,)"
    R"("generatedAtEpochSeconds":1,"sampleCount":2,"observedPercentagePoints":3.5,"observedCostUSD":4.25,)"
    R"("pricingVersion":"v1"},)";

} // namespace

// The two arrays run parallel to allCases(), so they also fix the order of the cases. Current and
// stale count as having usage, unavailable and error do not.
TEST(CodexUsageAvailabilityTest, RawValuesAndUsage)
{
    const char* raw[] = {"current", "stale", "unavailable", "error"};
    const bool usage[] = {true, true, false, false};
    // Stops the test before the loop if the number of cases changes, since the loop indexes
    // allCases() up to 3.
    ASSERT_EQ(codex_usage_availability::allCases().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto a = codex_usage_availability::allCases()[i];
        EXPECT_EQ(rawValue(a), QLatin1String(raw[i]));
        // The type_identity argument carries no data; it names the enum type so that the matching
        // overload is picked.
        EXPECT_EQ(fromRawValue(std::type_identity<CodexUsageAvailability>{}, QString::fromLatin1(raw[i])), a);
        EXPECT_EQ(codex_usage_availability::hasUsage(a), usage[i]);
    }
    // Raw values are case-sensitive: a capital first letter gives no case.
    EXPECT_FALSE(fromRawValue(std::type_identity<CodexUsageAvailability>{}, u"Current"));
}

// Compares bytes, so the key order, the omission of absent values and the form of numbers all
// count: the amounts 50 and 100 are doubles but appear without a fraction part. A new key in the
// output needs a change here.
TEST(CodexUsageSnapshotTest, FullFormIsExact)
{
    const auto s = populated();
    EXPECT_EQ(written(json::encodeValue(s)),
              kPopulatedHead
                  + R"("quotaWindows":[{"id":"credits","label":"Credits","usedFraction":0.5,)"
                    R"("resetAtEpochSeconds":1700003600,"usedAmount":50,"totalAmount":100,"unit":"credits",)"
                    R"("expiresAtEpochSeconds":1800000000}]})");

    // The smallest snapshot writes every list, empty.
    CodexUsageSnapshot empty;
    // The optional source, message and work value disappear when unset, whereas the time 0 and the
    // false sample flag are written out.
    EXPECT_EQ(written(json::encodeValue(empty)),
              QByteArray(R"({"windows":[],"billingDays":[],"generatedAtEpochSeconds":0,"isSample":false,)"
                         R"("availability":"current","rateLimitGroups":[],"allowanceWindows":[],"quotaWindows":[]})"));
}

// The compacted flag is set before writing and is expected to be false after reading. It is then
// cleared in the original too, because equality includes it and the comparison would otherwise
// fail for that reason alone.
TEST(CodexUsageSnapshotTest, FullFormRoundTripsExceptTheCompactedFlag)
{
    auto s = populated();
    s.activityQuotaLabelsCompacted = true;
    // Goes from value to JSON value and back without text in between, so a failure here points to
    // the conversion and not to the parser or the writer.
    auto back = json::decodeValue<CodexUsageSnapshot>(json::encodeValue(s));
    ASSERT_TRUE(back.has_value()) << back.error().description().toStdString();
    EXPECT_FALSE(back->activityQuotaLabelsCompacted);
    s.activityQuotaLabelsCompacted = false;
    EXPECT_EQ(*back, s);
    EXPECT_EQ(qHash(*back, 11), qHash(s, 11));

    // Through bytes as well: integral doubles come back as integers and still compare equal.
    auto viaBytes = readSnapshot(written(json::encodeValue(s)));
    ASSERT_TRUE(viaBytes.has_value());
    EXPECT_EQ(*viaBytes, s);
}

// The generation time is the only key a snapshot must have; with it alone the rest equals a
// default-constructed one, including the availability current.
TEST(CodexUsageSnapshotTest, ReadsDefaults)
{
    auto minimal = readSnapshot(R"({"generatedAtEpochSeconds":42})");
    ASSERT_TRUE(minimal.has_value());
    CodexUsageSnapshot expected;
    expected.generatedAtEpochSeconds = 42;
    EXPECT_EQ(*minimal, expected);

    // Null members count as absent; unknown members are ignored.
    auto nulls = readSnapshot(R"({"generatedAtEpochSeconds":42,"windows":null,"billingDays":null,"isSample":null,)"
                      R"("availability":null,"source":null,"message":null,"rateLimitGroups":null,)"
                      R"("workValue":null,"quotaWindows":null,"allowanceWindows":null,"extra":{"a":1}})");
    ASSERT_TRUE(nulls.has_value()) << nulls.error().description().toStdString();
    EXPECT_EQ(*nulls, expected);

    // Without "allowanceWindows" each usage window gives one limit window; an empty list stays empty.
    const QByteArray windows = R"("windows":[{"horizon":"fiveHour","usedFraction":0.3,"resetAtEpochSeconds":1,)"
                               R"("elapsedFraction":0},{"horizon":"week","usedFraction":0.7,"resetAtEpochSeconds":2,)"
                               R"("elapsedFraction":0}])";
    auto derived = readSnapshot("{\"generatedAtEpochSeconds\":1," + windows + "}");
    ASSERT_TRUE(derived.has_value());
    // Only the horizon and the used fraction are carried over, in the order of the usage windows.
    EXPECT_EQ(derived->allowanceWindows,
              (QList<CodexUsageLimitWindow>{{CodexUsageHorizon::fiveHour, 0.3}, {CodexUsageHorizon::week, 0.7}}));
    auto explicitEmpty = readSnapshot("{\"generatedAtEpochSeconds\":1,\"allowanceWindows\":[]," + windows + "}");
    ASSERT_TRUE(explicitEmpty.has_value());
    EXPECT_TRUE(explicitEmpty->allowanceWindows.isEmpty());

    // The full form ignores the compacted flag.
    auto flagged = readSnapshot(R"({"generatedAtEpochSeconds":1,"quotaWindows":[],"activityQuotaLabelsCompacted":true})");
    ASSERT_TRUE(flagged.has_value());
    EXPECT_FALSE(flagged->activityQuotaLabelsCompacted);
    // Even a string in place of the flag does not fail the read, which shows that the key is not
    // looked at, rather than read and then dropped.
    auto flaggedOddly = readSnapshot(R"({"generatedAtEpochSeconds":1,"activityQuotaLabelsCompacted":"yes"})");
    ASSERT_TRUE(flaggedOddly.has_value());
}

// The kinds tell four cases apart: key missing, key present but null, wrong JSON type, and right
// type with a value that cannot be accepted, such as a token count of 0.5 or an unknown
// availability. The path leads to the exact member, with indexes for list elements, and is empty
// when the document itself is not an object.
TEST(CodexUsageSnapshotTest, FailuresNameTheKey)
{
    using Kind = json::DecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        const char* path;
    };
    // Where several keys are wrong, the position in the text does not decide. The windows are read
    // before the generation time, and the work value before the quota windows, which come before
    // the allowance windows. Reordering the reads would change the error that is reported, even
    // though valid texts would still read the same.
    const Case cases[] = {
        {R"({})", Kind::keyNotFound, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":null})", Kind::valueNotFound, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":"1"})", Kind::typeMismatch, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":1,"availability":"fresh"})", Kind::dataCorrupted, "availability"},
        {R"({"generatedAtEpochSeconds":1,"isSample":1})", Kind::typeMismatch, "isSample"},
        {R"({"generatedAtEpochSeconds":1,"source":false})", Kind::typeMismatch, "source"},
        {R"({"generatedAtEpochSeconds":1,"workValue":[]})", Kind::typeMismatch, "workValue"},
        {R"({"generatedAtEpochSeconds":1,"workValue":"x"})", Kind::typeMismatch, "workValue"},
        {R"({"generatedAtEpochSeconds":1,"billingDays":[{"actualFraction":1}]})", Kind::keyNotFound, "billingDays[0].dayOffset"},
        {R"({"generatedAtEpochSeconds":1,"billingDays":[{"dayOffset":0,"tokenCount":0.5}]})", Kind::dataCorrupted, "billingDays[0].tokenCount"},
        {R"({"generatedAtEpochSeconds":1,"quotaWindows":[{"id":"a","label":"A","usedFraction":0,"unit":"tokens"}]})", Kind::dataCorrupted, "quotaWindows[0].unit"},
        {R"({"generatedAtEpochSeconds":1,"quotaWindows":[{"id":"a","usedFraction":0}]})", Kind::keyNotFound, "quotaWindows[0].label"},
        {R"({"generatedAtEpochSeconds":1,"quotaWindows":[{"id":"a","label":"A","usedFraction":0,"totalAmount":"1"}]})", Kind::typeMismatch, "quotaWindows[0].totalAmount"},
        {R"({"generatedAtEpochSeconds":1,"rateLimitGroups":[{"limitID":"a"}]})", Kind::keyNotFound, "rateLimitGroups[0].windows"},
        {R"({"generatedAtEpochSeconds":1,"allowanceWindows":[{"horizon":"week"}]})", Kind::keyNotFound, "allowanceWindows[0].usedFraction"},
        // The first failing key in reading order ends the read.
        {R"({"allowanceWindows":5,"generatedAtEpochSeconds":"x","windows":7})", Kind::typeMismatch, "windows"},
        {R"({"generatedAtEpochSeconds":1,"allowanceWindows":5,"quotaWindows":5,"workValue":5})", Kind::typeMismatch, "workValue"},
        {R"({"generatedAtEpochSeconds":1,"allowanceWindows":5,"quotaWindows":5})", Kind::typeMismatch, "quotaWindows"},
        {R"([])", Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        auto r = readSnapshot(c.json);
        // ASSERT is needed because error() below may be called only on a failed result.
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().kind(), c.kind) << c.json << " " << r.error().description().toStdString();
        EXPECT_EQ(r.error().path(), QLatin1String(c.path)) << c.json;
    }
    // No range checks on the full form.
    auto wide = readSnapshot(R"({"generatedAtEpochSeconds":1,"quotaWindows":[{"id":"a b","label":"","usedFraction":7,)"
                     R"("usedAmount":-1,"resetAtEpochSeconds":0}]})");
    EXPECT_TRUE(wide.has_value());
}

// A current snapshot turns stale as soon as a usage window's reset, a quota's reset or a quota's
// expiry has been reached, and the moment itself already counts: T - 1 is current, T is stale. One
// passed time is enough, as with the quota that reset at T - 10 but expires at T + 10. Reset times
// of zero or below on usage windows are ignored. The other three states are kept as they are, so a
// stale snapshot does not become current before its reset.
TEST(CodexUsageSnapshotTest, EffectiveAvailability)
{
    const std::int64_t T = 1'700'000'000;
    const auto withWindow = [](std::int64_t reset) {
        CodexUsageSnapshot s;
        CodexUsageWindow w;
        w.horizon = CodexUsageHorizon::week;
        w.resetAtEpochSeconds = reset;
        s.windows = {w};
        return s;
    };
    const auto withQuota = [](std::optional<std::int64_t> reset, std::optional<std::int64_t> expires) {
        CodexUsageSnapshot s;
        AgentUsageQuotaWindow q;
        q.id = QStringLiteral("q");
        q.label = QStringLiteral("Q");
        q.resetAtEpochSeconds = reset;
        q.expiresAtEpochSeconds = expires;
        s.quotaWindows = {q};
        return s;
    };
    // Takes the snapshot by value and returns the changed copy, so it can be wrapped around the
    // two builders above within a table row.
    const auto withAvailability = [](CodexUsageSnapshot s, CodexUsageAvailability a) {
        s.availability = a;
        return s;
    };
    using A = CodexUsageAvailability;
    struct Case {
        const char* name;
        CodexUsageSnapshot snapshot;
        std::int64_t now;
        A expected;
    };
    // The rows with the largest and smallest 64-bit values as the time check that comparing works
    // at both ends; subtracting T from the smallest value would overflow.
    const Case cases[] = {
        {"before the reset", withWindow(T), T - 1, A::current},
        {"at the reset", withWindow(T), T, A::stale},
        {"reset time 0 never counts", withWindow(0), T, A::current},
        {"negative reset never counts", withWindow(-5), T, A::current},
        {"reset time 1 counts", withWindow(1), 1, A::stale},
        {"quota expired", withQuota(std::nullopt, T - 10), T, A::stale},
        {"quota resets later", withQuota(T + 10, std::nullopt), T, A::current},
        {"quota reset passed", withQuota(T - 10, T + 10), T, A::stale},
        {"quota without times", withQuota(std::nullopt, std::nullopt), std::numeric_limits<std::int64_t>::max(), A::current},
        {"error stays error", withAvailability(withWindow(T), A::error), T + 1, A::error},
        {"unavailable stays", withAvailability(withWindow(0), A::unavailable), T, A::unavailable},
        {"stale stays stale", withAvailability(withWindow(T), A::stale), T - 1, A::stale},
        {"extreme past", withWindow(T), std::numeric_limits<std::int64_t>::min(), A::current},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.snapshot.effectiveAvailability(c.now), c.expected) << c.name;
}

// A placeholder carries only the time, the availability, the source and the message; comparing
// with a fresh snapshot makes sure that no other field is filled. With a provider the source is
// that provider's display name, while the overload without one uses the same source as failed().
TEST(CodexUsageSnapshotTest, Placeholders)
{
    struct Case {
        CodexUsageSnapshot snapshot;
        CodexUsageAvailability availability;
        const char* source;
    };
    const Case cases[] = {
        {CodexUsageSnapshot::unavailable(AgentProvider::claude, QStringLiteral("m"), 9), CodexUsageAvailability::unavailable, "Claude Code"},
        {CodexUsageSnapshot::unavailable(AgentProvider::glm, QStringLiteral("m"), 9), CodexUsageAvailability::unavailable, "GLM Coding Plan"},
        {CodexUsageSnapshot::unavailable(QStringLiteral("m"), 9), CodexUsageAvailability::unavailable, "Codex"},
        {CodexUsageSnapshot::failed(QStringLiteral("m"), 9), CodexUsageAvailability::error, "Codex"},
    };
    for (const auto& c : cases) {
        CodexUsageSnapshot expected;
        expected.generatedAtEpochSeconds = 9;
        expected.availability = c.availability;
        expected.source = QString::fromUtf8(c.source);
        expected.message = QStringLiteral("m");
        EXPECT_EQ(c.snapshot, expected) << c.source;
    }
}

// Each function changes one thing in a copy of the base, reaching into nested records as well, and
// the copy must then differ in both equality and hash. A new field of the snapshot needs an entry
// here, or leaving it out of either would go unnoticed.
TEST(CodexUsageSnapshotTest, EqualityAndHashCoverEveryField)
{
    const auto base = populated();
    // The work value appears twice: once removed, and once with the estimate raised from 12.5 to
    // 12.75, so both its presence and its content have to count.
    const std::function<void(CodexUsageSnapshot&)> changes[] = {
        [](auto& s) { s.windows[0].usedFraction = 0.3; },
        [](auto& s) { s.billingDays.removeLast(); },
        [](auto& s) { s.billingDays[0].tokenCount.reset(); },
        [](auto& s) { s.generatedAtEpochSeconds += 1; },
        [](auto& s) { s.isSample = true; },
        [](auto& s) { s.availability = CodexUsageAvailability::current; },
        [](auto& s) { s.source.reset(); },
        [](auto& s) { s.message = QStringLiteral("Other"); },
        [](auto& s) { s.rateLimitGroups[0].displayName = QStringLiteral("N"); },
        [](auto& s) { s.allowanceWindows.clear(); },
        [](auto& s) { s.quotaWindows[0].label = QStringLiteral("Other"); },
        [](auto& s) { s.quotaWindows[0].unit.reset(); },
        [](auto& s) { s.workValue.reset(); },
        [](auto& s) { s.workValue = workValue(R"({"status":"ready","reason":"collecting","estimatedRemainingUSD":12.75,"generatedAtEpochSeconds":1,"sampleCount":2,"observedPercentagePoints":3.5,"observedCostUSD":4.25,"pricingVersion":"v1"})"); },
        [](auto& s) { s.activityQuotaLabelsCompacted = true; },
    };
    int index = 0;
    for (const auto& change : changes) {
        auto s = base;
        change(s);
        // The position in the list is printed because the functions have no names to identify them
        // by.
        EXPECT_NE(s, base) << index;
        EXPECT_NE(qHash(s, 5), qHash(base, 5)) << index;
        ++index;
    }

    // Negative zero equals zero and hashes like it, at any depth.
    auto zero = base;
    auto negativeZero = base;
    zero.quotaWindows[0].usedAmount = 0.0;
    negativeZero.quotaWindows[0].usedAmount = -0.0;
    zero.billingDays[0].actualFraction = 0.0;
    negativeZero.billingDays[0].actualFraction = -0.0;
    EXPECT_EQ(zero, negativeZero);
    // Equal values must have equal hashes, or a lookup in a QHash could miss an entry that is
    // there. The two zeros compare equal but differ in their bits, so hashing the raw bits would
    // break this.
    EXPECT_EQ(qHash(zero, 1), qHash(negativeZero, 1));
}

// JSON has no form for NaN or infinity, so the snapshot has to deal with such numbers before the
// writer sees them. Leaving out the key would not do everywhere: an allowance window without its
// used fraction cannot be read.
TEST(CodexUsageSnapshotTest, NoRecordWritesANumberJsonCannotHold)
{
    auto s = populated();
    for (double odd : {kNaN, kInf, -kInf}) {
        s.windows[0].usedFraction = odd;
        s.windows[0].observedElapsedFraction = odd;
        s.billingDays[0].actualFraction = odd;
        s.billingDays[0].recommendedFraction = odd;
        s.rateLimitGroups[0].windows[0].usedFraction = odd;
        s.allowanceWindows[0].usedFraction = odd;
        s.quotaWindows[0].usedFraction = odd;
        s.quotaWindows[0].usedAmount = odd;
        s.quotaWindows[0].totalAmount = odd;
        // The work value is optional, and the direct access relies on populated() having set it.
        s.workValue->estimatedRemainingUSD = odd;
        s.workValue->observedCostUSD = odd;
        // Runs the same snapshot through toJson once without a limit and once with one, so both
        // ways of writing are covered for each odd number.
        for (std::optional<std::int64_t> limit : {std::optional<std::int64_t>(), std::optional<std::int64_t>(80)}) {
            auto bytes = json::write(s.toJson({}, limit));
            ASSERT_TRUE(bytes.has_value()) << odd;
            // Reading the bytes back is the stronger check: output can be well-formed JSON and
            // still lack a key that the reader requires.
            auto back = readSnapshot(*bytes);
            ASSERT_TRUE(back.has_value()) << bytes->toStdString();
        }
    }
}
