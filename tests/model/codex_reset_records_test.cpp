/*
 * Checks the stored forms of the reset-credits snapshot and the reset-signal snapshot: their exact
 * JSON, the errors for malformed input, equality and hashing, and the answers they derive for a
 * given time. The builders fill in fixed values for whatever a test does not vary, and encoded()
 * and decoded() wrap the JSON codec for input that is meant to succeed. Tests for malformed input
 * call the codec directly, because they need the error. Time is passed in as an argument
 * throughout, so no result depends on the clock, and the 64-bit extremes kMin and kMax stand in
 * for the hardest timestamps.
 */
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {


// If encoding fails, the failure is recorded and an empty string is returned, so the comparison
// that follows fails as well instead of reading a missing value.
template <class T>
std::string encoded(const T& value)
{
    auto bytes = json::encodeJson(value);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? bytes->toStdString() : std::string();
}

// Only for text that should decode. On failure the decoder's description goes into the test output
// and a default-built T is returned, which is why T needs a default constructor.
template <class T>
T decoded(const char* text)
{
    auto result = json::decodeJson<T>(QByteArray(text));
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    return result ? *result : T{};
}

// Leaves title and description unset, so two credits from here differ only in their times.
CodexResetCredit credit(std::int64_t granted, std::optional<std::int64_t> expires)
{
    CodexResetCredit c;
    c.grantedAtEpochSeconds = granted;
    c.expiresAtEpochSeconds = expires;
    return c;
}

// The snapshot time is always 100 and the message is left unset. Expected JSON in the tests
// contains that 100, so changing it here breaks those literals.
CodexResetCreditsSnapshot creditsSnapshot(CodexResetCreditsAvailability availability,
                                          std::optional<std::int64_t> count,
                                          std::optional<QList<CodexResetCredit>> credits)
{
    CodexResetCreditsSnapshot s;
    s.availableCount = count;
    s.credits = std::move(credits);
    s.generatedAtEpochSeconds = 100;
    s.availability = availability;
    s.source = QStringLiteral("Codex");
    return s;
}

CodexResetAnnouncement announcement(QString id, std::int64_t announcedAt, std::optional<std::int64_t> scheduledFor,
                                    std::optional<CodexResetType> type)
{
    // Designated initializers must follow the order in which the struct declares its members; a
    // reordering there stops this from compiling.
    return CodexResetAnnouncement{.id = std::move(id),
                                  .sourceURL = QStringLiteral("https://example.com/post"),
                                  .text = QStringLiteral("Reset tonight"),
                                  .announcedAtEpochSeconds = announcedAt,
                                  .scheduledForEpochSeconds = scheduledFor,
                                  .resetType = type};
}

// The message stays unset; HashFollowsEquality relies on that when it adds one to a copy.
CodexResetSignalSnapshot signalSnapshot(CodexResetSignalAvailability availability, std::int64_t fetchedAt,
                                        QList<CodexResetAnnouncement> announcements)
{
    CodexResetSignalSnapshot s;
    s.announcements = std::move(announcements);
    s.fetchedAtEpochSeconds = fetchedAt;
    s.availability = availability;
    s.sourceName = QStringLiteral("Feed");
    s.sourceURL = QStringLiteral("https://example.com");
    return s;
}

} // namespace

// ---- credits: JSON ----

TEST(CodexResetCreditsSnapshot, AbsentOptionalsAreLeftOutAndReadBack)
{
    const auto snapshot = creditsSnapshot(CodexResetCreditsAvailability::unavailable, std::nullopt, std::nullopt);
    const std::string text = encoded(snapshot);
    // The whole text is compared, which fixes the order of the members as well as the rule that
    // unset optionals are left out rather than written as null.
    EXPECT_EQ(text, R"({"generatedAtEpochSeconds":100,"availability":"unavailable","source":"Codex"})");
    EXPECT_EQ(decoded<CodexResetCreditsSnapshot>(text.c_str()), snapshot);
}

TEST(CodexResetCreditsSnapshot, FullFormRoundTripsWithExtremeTimes)
{
    // The count is far above the 10000 that the app-server reader accepts. The stored form sets no
    // such limit and must carry the full 64-bit range through unchanged, without passing through a
    // double, which could not hold these values exactly.
    CodexResetCreditsSnapshot snapshot = creditsSnapshot(
        CodexResetCreditsAvailability::current, kMax,
        QList<CodexResetCredit>{
            CodexResetCredit{kMin, kMax, QStringLiteral("Weekly reset"), QStringLiteral("Use it \u00e9t\u00e9 \"now\"")},
            credit(0, std::nullopt)});
    snapshot.message = QStringLiteral("Fine");
    snapshot.generatedAtEpochSeconds = kMin;
    const std::string text = encoded(snapshot);
    EXPECT_EQ(text, "{\"availableCount\":9223372036854775807,\"credits\":["
                    "{\"grantedAtEpochSeconds\":-9223372036854775808,\"expiresAtEpochSeconds\":9223372036854775807,"
                    "\"title\":\"Weekly reset\",\"description\":\"Use it \u00e9t\u00e9 \\\"now\\\"\"},"
                    "{\"grantedAtEpochSeconds\":0}],"
                    "\"generatedAtEpochSeconds\":-9223372036854775808,\"availability\":\"current\","
                    "\"source\":\"Codex\",\"message\":\"Fine\"}");
    EXPECT_EQ(decoded<CodexResetCreditsSnapshot>(text.c_str()), snapshot);
}

TEST(CodexResetCreditsSnapshot, EmptyCreditListIsKeptApartFromAbsentList)
{
    // An empty list says that no credits are listed, an absent one that no details are known. The
    // form has to keep that difference in both directions.
    const auto empty = decoded<CodexResetCreditsSnapshot>(
        R"({"credits":[],"generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})");
    ASSERT_TRUE(empty.credits.has_value());
    EXPECT_TRUE(empty.credits->isEmpty());
    EXPECT_EQ(encoded(empty), R"({"credits":[],"generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})");

    // Reading is more tolerant than writing: null counts as absent for an optional member, and the
    // unknown member "other" is ignored.
    const auto absent = decoded<CodexResetCreditsSnapshot>(
        R"({"credits":null,"availableCount":null,"message":null,"other":[1],)"
        R"("generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})");
    EXPECT_FALSE(absent.credits.has_value());
    EXPECT_FALSE(absent.availableCount.has_value());
    EXPECT_FALSE(absent.message.has_value());
    EXPECT_NE(empty, absent);
}

TEST(CodexResetCreditsSnapshot, MalformedFormsFailWithThePathOfTheOffendingValue)
{
    struct Case {
        const char* json;
        json::DecodingError::Kind kind;
        const char* path;
    };
    // The kinds follow a pattern. A missing required member is keyNotFound, a null one
    // valueNotFound, and a value of the wrong JSON type typeMismatch; dataCorrupted means the type
    // fits but the value does not, as with 1.5, an unknown availability or 9223372036854775808,
    // one more than a signed 64-bit integer holds. Optional members may be missing but not
    // mistyped. Paths count list elements from 0, and an error at the root has an empty path.
    const Case cases[] = {
        {R"({"generatedAtEpochSeconds":1,"availability":"paused","source":"Codex"})",
         json::DecodingError::Kind::dataCorrupted, "availability"},
        {R"({"generatedAtEpochSeconds":1,"availability":"Current","source":"Codex"})",
         json::DecodingError::Kind::dataCorrupted, "availability"},
        {R"({"availability":"current","source":"Codex"})", json::DecodingError::Kind::keyNotFound,
         "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":null,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::valueNotFound, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":"1","availability":"current","source":"Codex"})",
         json::DecodingError::Kind::typeMismatch, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":1.5,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::dataCorrupted, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":9223372036854775808,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::dataCorrupted, "generatedAtEpochSeconds"},
        {R"({"generatedAtEpochSeconds":1,"availability":"current"})", json::DecodingError::Kind::keyNotFound,
         "source"},
        {R"({"availableCount":"3","generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::typeMismatch, "availableCount"},
        {R"({"credits":[{"grantedAtEpochSeconds":1},{"expiresAtEpochSeconds":2}],)"
         R"("generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::keyNotFound, "credits[1].grantedAtEpochSeconds"},
        {R"({"credits":[{"grantedAtEpochSeconds":1,"title":7}],)"
         R"("generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::typeMismatch, "credits[0].title"},
        {R"({"credits":{},"generatedAtEpochSeconds":1,"availability":"current","source":"Codex"})",
         json::DecodingError::Kind::typeMismatch, "credits"},
        {R"([])", json::DecodingError::Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        // Adds the JSON of the current case to each failure inside this loop pass, since the
        // checks below do not print it themselves.
        SCOPED_TRACE(c.json);
        const auto result = json::decodeJson<CodexResetCreditsSnapshot>(QByteArray(c.json));
        // Must be an ASSERT, because error() may only be read when there is no value. A failure
        // here ends the whole test, so later cases do not run.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().path(), QString::fromLatin1(c.path));
    }
}

TEST(CodexResetCreditsAvailability, RawValuesInOrder)
{
    // These texts are the stored form, listed in the order of allCases(). A new enum value needs
    // an entry here, and a renamed one would make snapshots written earlier unreadable.
    const char* texts[] = {"current", "stale", "unavailable", "unsupported", "error"};
    // Stops the test before the loop if the number of cases differs, as the loop indexes both
    // lists up to 4.
    ASSERT_EQ(codex_reset_credits_availability::allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto a = codex_reset_credits_availability::allCases()[i];
        EXPECT_EQ(rawValue(a), QLatin1String(texts[i]));
        EXPECT_EQ(codex_reset_credits_availability::fromRawValue(QString::fromLatin1(texts[i])), a);
    }
    EXPECT_FALSE(codex_reset_credits_availability::fromRawValue(u"paused").has_value());
}

// ---- credits: equality, hashing, content ----

TEST(CodexResetCreditsSnapshot, EqualityHashingAndContentComparison)
{
    const auto a = creditsSnapshot(CodexResetCreditsAvailability::current, 2,
                                   QList<CodexResetCredit>{credit(1, 10), credit(2, 20)});
    auto laterCopy = a;
    laterCopy.generatedAtEpochSeconds = 999;
    EXPECT_NE(a, laterCopy);
    // The snapshot time is the one difference that matchesContent() overlooks, while operator==
    // does not. A refresh that brings the same data at a later time is therefore unequal but has
    // matching content.
    EXPECT_TRUE(a.matchesContent(laterCopy));
    EXPECT_FALSE(a.matchesContent(std::nullopt));

    // The order of the rows is part of the content, so the same two credits swapped no longer
    // match.
    auto reordered = a;
    reordered.credits = QList<CodexResetCredit>{credit(2, 20), credit(1, 10)};
    EXPECT_FALSE(a.matchesContent(reordered));

    // An empty list and an absent list differ for the content comparison too, as they do in JSON.
    auto emptyRows = a;
    emptyRows.credits = QList<CodexResetCredit>{};
    auto noRows = a;
    noRows.credits.reset();
    EXPECT_FALSE(emptyRows.matchesContent(noRows));

    // A plain function pointer is enough because the lambdas capture nothing; one that captured a
    // variable would not convert to it.
    struct Change {
        const char* name;
        void (*apply)(CodexResetCreditsSnapshot&);
    };
    // Each change touches one member, so a member forgotten in the equality, the content
    // comparison or the hash shows up by name. The message case sets an empty string where there
    // was no message, which has to count as a change. The source case differs only in its first
    // letter's case.
    const Change changes[] = {
        {"count", [](CodexResetCreditsSnapshot& s) { s.availableCount = 3; }},
        {"no count", [](CodexResetCreditsSnapshot& s) { s.availableCount.reset(); }},
        {"availability", [](CodexResetCreditsSnapshot& s) { s.availability = CodexResetCreditsAvailability::stale; }},
        {"source", [](CodexResetCreditsSnapshot& s) { s.source = QStringLiteral("codex"); }},
        {"message", [](CodexResetCreditsSnapshot& s) { s.message = QString(); }},
        {"expiry", [](CodexResetCreditsSnapshot& s) { (*s.credits)[0].expiresAtEpochSeconds.reset(); }},
        {"title", [](CodexResetCreditsSnapshot& s) { (*s.credits)[1].title = QStringLiteral("x"); }},
        {"description", [](CodexResetCreditsSnapshot& s) { (*s.credits)[1].description = QStringLiteral("x"); }},
        {"granted", [](CodexResetCreditsSnapshot& s) { (*s.credits)[1].grantedAtEpochSeconds = 3; }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // A fresh copy for each pass keeps the changes from piling up.
        auto changed = a;
        change.apply(changed);
        EXPECT_NE(a, changed);
        EXPECT_FALSE(a.matchesContent(changed));
        // Unequal values may share a hash in principle, so this is stricter than hashing requires;
        // it shows that the changed member feeds the hash. Both sides use the same seed, because
        // the seed is part of the result.
        EXPECT_NE(qHash(a, 5), qHash(changed, 5));
    }
    // The other half of the rule: a value that went through JSON and back is equal, and so must
    // have the same hash.
    EXPECT_EQ(qHash(a, 5), qHash(decoded<CodexResetCreditsSnapshot>(encoded(a).c_str()), 5));
}

// ---- credits: derivations ----

TEST(CodexResetCreditsSnapshot, EffectiveAvailability)
{
    struct Case {
        const char* name;
        CodexResetCreditsAvailability stored;
        std::optional<QList<CodexResetCredit>> credits;
        std::int64_t at;
        CodexResetCreditsAvailability expected;
    };
    using A = CodexResetCreditsAvailability;
    // Two credits with different expiries show that the later one decides: at 999 the second is
    // still usable, at 1000 it has expired as well.
    const QList<CodexResetCredit> two = {credit(0, 900), credit(0, 1000)};
    // Only a stored state of current is reconsidered; the others are returned as stored, whatever
    // the rows say. Current turns stale when there are rows and all have expired, and an expiry
    // equal to the given time counts as expired. Without rows there is nothing to judge by, so
    // current stays. A credit without expiry behaves as if it expired at kMax: still current at
    // 5000, stale only at the end of time itself.
    const Case cases[] = {
        {"no rows", A::current, std::nullopt, kMax, A::current},
        {"empty rows", A::current, QList<CodexResetCredit>{}, kMax, A::current},
        {"one left", A::current, two, 999, A::current},
        {"last expires", A::current, two, 1000, A::stale},
        {"without expiry", A::current, QList<CodexResetCredit>{credit(0, 900), credit(0, std::nullopt)}, 5000,
         A::current},
        {"without expiry at the end of time", A::current, QList<CodexResetCredit>{credit(0, std::nullopt)}, kMax,
         A::stale},
        {"far past", A::current, two, kMin, A::current},
        {"stored stale", A::stale, two, 0, A::stale},
        {"stored error", A::error, two, 0, A::error},
        {"stored unsupported", A::unsupported, std::nullopt, 0, A::unsupported},
        {"stored unavailable", A::unavailable, two, 5000, A::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(creditsSnapshot(c.stored, 1, c.credits).effectiveAvailability(c.at), c.expected);
    }
}

TEST(CodexResetCreditsSnapshot, UpcomingExpiries)
{
    // Deliberately mixed input: 1500 appears twice, the times are unsorted, one lies in the past
    // and one credit has no expiry.
    const QList<CodexResetCredit> rows = {credit(0, 1500), credit(0, 1200), credit(0, 1500), credit(0, 900),
                                          credit(0, std::nullopt)};
    using A = CodexResetCreditsAvailability;
    // At 1000, the 900 is over, the credit without expiry adds nothing, and the rest comes back
    // sorted and without the duplicate.
    EXPECT_EQ(creditsSnapshot(A::current, 5, rows).upcomingExpiryEpochSeconds(1000), (QList<std::int64_t>{1200, 1500}));
    // An expiry equal to the given time is no longer upcoming, so 1200 disappears at 1200.
    EXPECT_EQ(creditsSnapshot(A::current, 1, rows).upcomingExpiryEpochSeconds(1200), (QList<std::int64_t>{1500}));
    // The rows are used only if the count is above zero. A count of 0, a negative one or a missing
    // one gives an empty list, although the rows themselves still hold later expiries.
    EXPECT_TRUE(creditsSnapshot(A::current, 0, rows).upcomingExpiryEpochSeconds(1000).isEmpty());
    EXPECT_TRUE(creditsSnapshot(A::current, -4, rows).upcomingExpiryEpochSeconds(1000).isEmpty());
    EXPECT_TRUE(creditsSnapshot(A::current, std::nullopt, rows).upcomingExpiryEpochSeconds(1000).isEmpty());
    EXPECT_TRUE(creditsSnapshot(A::stale, 5, rows).upcomingExpiryEpochSeconds(1000).isEmpty());
    EXPECT_TRUE(creditsSnapshot(A::current, 5, std::nullopt).upcomingExpiryEpochSeconds(1000).isEmpty());
    // Every listed credit expired: the snapshot reads as stale, so nothing is upcoming.
    EXPECT_TRUE(creditsSnapshot(A::current, 5, QList<CodexResetCredit>{credit(0, 10)})
                    .upcomingExpiryEpochSeconds(10)
                    .isEmpty());
    // With kMin as the time, kMax is later and kMin is not. Taking the difference of the two would
    // overflow 64 bits, so they have to be compared directly.
    EXPECT_EQ(creditsSnapshot(A::current, 5, QList<CodexResetCredit>{credit(0, kMax), credit(0, kMin)})
                  .upcomingExpiryEpochSeconds(kMin),
              (QList<std::int64_t>{kMax}));
}

// ---- signal ----

TEST(CodexResetSignalSnapshot, JsonFormAndLenientResetType)
{
    // One announcement has its optional members set and the other has none, so a single text shows
    // both forms.
    const auto snapshot = signalSnapshot(CodexResetSignalAvailability::fresh, kMax,
                                         {announcement(QStringLiteral("a"), kMin, kMax, CodexResetType::banked),
                                          announcement(QStringLiteral("b"), 5, std::nullopt, std::nullopt)});
    const std::string text = encoded(snapshot);
    EXPECT_EQ(text, "{\"announcements\":["
                    "{\"id\":\"a\",\"sourceURL\":\"https://example.com/post\",\"text\":\"Reset tonight\","
                    "\"announcedAtEpochSeconds\":-9223372036854775808,\"scheduledForEpochSeconds\":9223372036854775807,"
                    "\"resetType\":\"banked\"},"
                    "{\"id\":\"b\",\"sourceURL\":\"https://example.com/post\",\"text\":\"Reset tonight\","
                    "\"announcedAtEpochSeconds\":5}],"
                    "\"fetchedAtEpochSeconds\":9223372036854775807,\"availability\":\"fresh\","
                    "\"sourceName\":\"Feed\",\"sourceURL\":\"https://example.com\"}");
    EXPECT_EQ(decoded<CodexResetSignalSnapshot>(text.c_str()), snapshot);

    struct TypeCase {
        const char* member;
        std::optional<CodexResetType> expected;
    };
    // An unfamiliar string, or a known one in the wrong case, is read as unknown, so a new type
    // from the feed does not make the announcement unreadable. Null and a missing member mean that
    // no type was given, which is a different result.
    const TypeCase types[] = {
        {R"("resetType":"regular",)", CodexResetType::regular},
        {R"("resetType":"banked",)", CodexResetType::banked},
        {R"("resetType":"unknown",)", CodexResetType::unknown},
        {R"("resetType":"weekly",)", CodexResetType::unknown},
        {R"("resetType":"Banked",)", CodexResetType::unknown},
        {R"("resetType":null,)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.member);
        // The member text goes first and brings its own comma, so the empty case still yields
        // valid JSON. The extra "likes" member must be ignored.
        const std::string json = std::string(R"({)") + t.member
            + R"("id":"x","sourceURL":"u","text":"t","announcedAtEpochSeconds":1,"likes":12})";
        EXPECT_EQ(decoded<CodexResetAnnouncement>(json.c_str()).resetType, t.expected);
    }
    // The leniency belongs to decoding an announcement. The plain lookup stays strict and returns
    // nothing for "weekly".
    EXPECT_FALSE(codex_reset_type::fromRawValue(u"weekly").has_value());
    EXPECT_EQ(codex_reset_type::fromRawValue(u"unknown"), CodexResetType::unknown);
}

TEST(CodexResetSignalSnapshot, MalformedFormsFail)
{
    struct Case {
        const char* json;
        const char* path;
    };
    // The second case marks the limit of that leniency: a resetType that is a number fails, since
    // only strings fall back to unknown. One bad announcement makes the whole snapshot fail
    // instead of being skipped.
    const Case cases[] = {
        {R"({"announcements":[{"id":"x","sourceURL":"u","text":"t"}],"fetchedAtEpochSeconds":1,)"
         R"("availability":"fresh","sourceName":"n","sourceURL":"u"})",
         "announcements[0].announcedAtEpochSeconds"},
        {R"({"announcements":[{"id":"x","sourceURL":"u","text":"t","announcedAtEpochSeconds":1,"resetType":3}],)"
         R"("fetchedAtEpochSeconds":1,"availability":"fresh","sourceName":"n","sourceURL":"u"})",
         "announcements[0].resetType"},
        {R"({"announcements":[],"fetchedAtEpochSeconds":1,"availability":"paused","sourceName":"n","sourceURL":"u"})",
         "availability"},
        {R"({"fetchedAtEpochSeconds":1,"availability":"fresh","sourceName":"n","sourceURL":"u"})", "announcements"},
        {R"({"announcements":[],"fetchedAtEpochSeconds":1,"availability":"fresh","sourceName":"n"})", "sourceURL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = json::decodeJson<CodexResetSignalSnapshot>(QByteArray(c.json));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().path(), QString::fromLatin1(c.path));
    }
}

TEST(CodexResetSignalSnapshot, LatestAnnouncementIsTheFirstOfTheLatest)
{
    auto snapshot = signalSnapshot(CodexResetSignalAvailability::fresh, 0, {});
    EXPECT_FALSE(snapshot.latestAnnouncement().has_value());
    // The list is not in time order, so the latest has to be searched for. Two entries share the
    // time 1000, and the one listed first wins; a search that replaced its candidate on equal
    // times would return "second".
    snapshot.announcements = {announcement(QStringLiteral("old"), 10, 1, std::nullopt),
                              announcement(QStringLiteral("first"), 1000, 1, std::nullopt),
                              announcement(QStringLiteral("second"), 1000, 1, std::nullopt),
                              announcement(QStringLiteral("older"), kMin, 1, std::nullopt)};
    ASSERT_TRUE(snapshot.latestAnnouncement().has_value());
    EXPECT_EQ(snapshot.latestAnnouncement()->id, QStringLiteral("first"));
}

TEST(CodexResetSignalSnapshot, ScheduledReset)
{
    using Av = CodexResetSignalAvailability;
    using T = CodexResetType;
    struct Case {
        const char* name;
        Av availability;
        std::int64_t fetchedAt;
        QList<CodexResetAnnouncement> announcements;
        T type;
        std::int64_t now;
        std::optional<std::int64_t> expected;
    };
    const QList<CodexResetAnnouncement> regular = {announcement(QStringLiteral("r"), 900, 2000, T::regular)};
    const QList<CodexResetAnnouncement> untyped = {announcement(QStringLiteral("u"), 900, 2000, std::nullopt)};
    // A fresh snapshot may be at most 600 seconds old: fetched at 1000, it still counts at 1600
    // but not at 1601, and a fetch time after now is accepted. An announcement without a type
    // answers only to unknown. The newest announcement alone is asked, so one without a scheduled
    // time hides an older one with 5000. In the overflow rows the true age does not fit in 64
    // bits; it must count as too old when huge and as fresh when hugely negative, not wrap around.
    const Case cases[] = {
        {"fresh", Av::fresh, 1000, regular, T::regular, 1600, 2000},
        {"too old", Av::fresh, 1000, regular, T::regular, 1601, std::nullopt},
        {"fetched after now", Av::fresh, 1900, regular, T::regular, 1000, 2000},
        {"stale", Av::stale, 1000, regular, T::regular, 1600, std::nullopt},
        {"unavailable", Av::unavailable, 1000, regular, T::regular, 1600, std::nullopt},
        {"other type", Av::fresh, 1000, regular, T::banked, 1600, std::nullopt},
        {"untyped as unknown", Av::fresh, 1000, untyped, T::unknown, 1600, 2000},
        {"untyped not regular", Av::fresh, 1000, untyped, T::regular, 1600, std::nullopt},
        {"untyped not banked", Av::fresh, 1000, untyped, T::banked, 1600, std::nullopt},
        {"scheduled now", Av::fresh, 1000, regular, T::regular, 2000, std::nullopt},
        {"no announcements", Av::fresh, 1000, {}, T::regular, 1600, std::nullopt},
        {"only the latest counts", Av::fresh, 1000,
         {announcement(QStringLiteral("old"), 800, 5000, T::regular),
          announcement(QStringLiteral("new"), 900, std::nullopt, T::regular)},
         T::regular, 1600, std::nullopt},
        {"age overflows upwards", Av::fresh, kMin, {announcement(QStringLiteral("r"), 0, kMax, T::regular)},
         T::regular, kMax - 1, std::nullopt},
        {"age overflows downwards", Av::fresh, kMax, {announcement(QStringLiteral("r"), 0, kMax, T::regular)},
         T::regular, kMin, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signalSnapshot(c.availability, c.fetchedAt, c.announcements).scheduledReset(c.type, c.now),
                  c.expected);
    }
}

TEST(CodexResetSignalSnapshot, HashFollowsEquality)
{
    const auto a = signalSnapshot(CodexResetSignalAvailability::fresh, 1,
                                  {announcement(QStringLiteral("a"), 1, 2, CodexResetType::banked)});
    // The copy is hashed before it is changed, to show that equal snapshots give equal hashes.
    auto b = a;
    EXPECT_EQ(qHash(a, 3), qHash(b, 3));
    b.announcements[0].resetType.reset();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a, 3), qHash(b, 3));
    // Goes back to the original before the next change, so each hash comparison depends on one
    // member only.
    b = a;
    b.announcements[0].scheduledForEpochSeconds.reset();
    EXPECT_NE(qHash(a, 3), qHash(b, 3));
    b = a;
    b.message = QStringLiteral("m");
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a, 3), qHash(b, 3));
}
