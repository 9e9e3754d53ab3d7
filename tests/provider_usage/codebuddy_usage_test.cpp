// CodeBuddy's records and answers: the stored session, the token rule, the reply envelope, token
// and authorization answers, dates, amounts and the billing meter's packages as windows.

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage.h"

#include <QDateTime>
#include <QTimeZone>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace velmora {
namespace {

namespace cb = codebuddy_usage;
using Kind = AdditionalUsageError::Kind;
using boost::json::object;
using boost::json::value;

value parsed(std::string_view text) { return json::parse(QByteArrayView(text.data(), qsizetype(text.size()))).value(); }
object parsedObject(std::string_view text) { return parsed(text).get_object(); }

// A wall time in Asia/Shanghai as seconds since 1970.
double shanghai(const char* text)
{
    const QDateTime local = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return double(QDateTime(local.date(), local.time(), QTimeZone(QByteArrayLiteral("Asia/Shanghai"))).toMSecsSinceEpoch()) /
           1000;
}

TEST(CodeBuddySessionTest, StoredFormRoundTripsAndLeavesAbsentFieldsOut)
{
    cb::Session bare{RedactedString(QStringLiteral("a1")), std::nullopt, std::nullopt, QStringLiteral("u1")};
    const QByteArray stored = cb::encode(bare);
    const object storedObject = parsedObject(std::string_view(stored.constData(), std::size_t(stored.size())));
    EXPECT_EQ(storedObject.size(), 2u) << stored.toStdString();
    EXPECT_TRUE(storedObject.contains("accessToken"));
    EXPECT_TRUE(storedObject.contains("userID"));
    EXPECT_EQ(cb::decodeSession(stored).value(), bare);

    // The expiry is written in seconds since 2001 and read back exactly.
    cb::Session full{RedactedString(QStringLiteral("a2")), RedactedString(QStringLiteral("r2")), 1'700'000'000.25,
                     QStringLiteral("u2")};
    const QByteArray fullStored = cb::encode(full);
    const object fullObject = parsedObject(std::string_view(fullStored.constData(), std::size_t(fullStored.size())));
    EXPECT_DOUBLE_EQ(fullObject.at("expiresAt").to_number<double>(), 1'700'000'000.25 - 978'307'200);
    EXPECT_EQ(cb::decodeSession(fullStored).value(), full);

    // Null optionals and unknown keys are accepted; key order does not matter.
    const auto withNulls =
        cb::decodeSession(R"({"userID":"u","extra":1,"refreshToken":null,"expiresAt":null,"accessToken":"t"})");
    ASSERT_TRUE(withNulls.has_value());
    EXPECT_FALSE(withNulls->refreshToken);
    EXPECT_FALSE(withNulls->expiresAt);

    // Empty text and "{}" are no session; neither is a token of the wrong type.
    EXPECT_EQ(cb::decodeSession("").error().origin, AdditionalUsageFailure::Origin::json);
    EXPECT_TRUE(cb::decodeSession("{}").error().isReadingError(Kind::invalidResponse));
    EXPECT_TRUE(cb::decodeSession(R"({"accessToken":1,"userID":"u"})").error().isReadingError(Kind::invalidResponse));

    // Printing a session never shows its tokens.
    std::ostringstream printed;
    printed << full;
    EXPECT_EQ(printed.str().find("a2"), std::string::npos);
    EXPECT_NE(printed.str().find("<redacted>"), std::string::npos);
}

TEST(CodeBuddySessionTest, TokenTextRule)
{
    const QString longest(16'384, QLatin1Char('a'));
    struct Case {
        QString token;
        bool valid;
    } cases[] = {
        {longest, true},
        {longest + QLatin1Char('a'), false},
        {QString(), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\rb"), false},
        {QStringLiteral("a\u0085b"), false},
        {QStringLiteral("a\u00a0b"), false}, // no-break space (category Z)
        {QStringLiteral("a\u2028b"), false}, // line separator
        {QStringLiteral("tok-\u00e9.1"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cb::validatedToken(c.token).has_value(), c.valid) << c.token.left(20).toStdString();
    // A multi-byte character counts with its UTF-8 bytes.
    EXPECT_FALSE(cb::validatedToken(QString(8'193, QChar(0x00e9))));
    const value number(5);
    EXPECT_FALSE(cb::validatedToken(&number));
}

TEST(CodeBuddyEnvelopeTest, CodesAndShapes)
{
    struct Case {
        const char* body;
        std::optional<Kind> kind; // none: the data object comes back
        double wait = 0;
    } cases[] = {
        {R"({"code":0,"data":{"a":1}})", std::nullopt},
        {R"({"code":0.0,"data":{}})", std::nullopt},
        {R"({"code":401})", Kind::needsAuth},
        {R"({"code":403,"data":{}})", Kind::needsAuth},
        {R"({"code":429})", Kind::rateLimited, 300},
        {R"({"code":"0","data":{}})", Kind::invalidResponse},
        {R"({"code":true,"data":{}})", Kind::invalidResponse},
        {R"({"data":{}})", Kind::invalidResponse},
        {R"({"code":0})", Kind::invalidResponse},
        {R"({"code":0,"data":[]})", Kind::invalidResponse},
        {R"({"code":500,"data":{}})", Kind::invalidResponse},
        {R"([1,2])", Kind::invalidResponse},
    };
    for (const Case& c : cases) {
        const auto result = cb::payload(c.body);
        if (!c.kind) {
            EXPECT_TRUE(result.has_value()) << c.body;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.body;
        EXPECT_TRUE(result.error().isReadingError(*c.kind)) << c.body << " " << ::testing::PrintToString(result.error());
        if (c.kind == Kind::rateLimited)
            EXPECT_EQ(result.error().error.retryAfterSeconds, c.wait);
    }
    // A syntax error stays the parser's own.
    EXPECT_EQ(cb::payload("{\"code\":").error().origin, AdditionalUsageFailure::Origin::json);
    // Over 2,000,000 bytes is refused before it is parsed (this one would not even parse).
    EXPECT_TRUE(cb::payload(QByteArray(2'000'001, ' ')).error().isReadingError(Kind::invalidResponse));
    QByteArray padded = R"({"code":0,"data":{}})";
    padded.append(QByteArray(2'000'000 - padded.size(), ' '));
    EXPECT_TRUE(cb::payload(padded).has_value());
}

TEST(CodeBuddyTokenAnswerTest, SessionRules)
{
    const QString host = QStringLiteral("www.codebuddy.ai");
    const double now = 1'700'000'000;
    const auto make = [&](std::string_view answer, const QString& user = QStringLiteral("u")) {
        return cb::session(parsedObject(answer), user, now, host);
    };

    const auto withMillis = make(R"({"accessToken":"a","expiresAt":1800000000500,"expiresIn":10,"refreshToken":"r"})");
    ASSERT_TRUE(withMillis.has_value());
    EXPECT_EQ(withMillis->expiresAt, 1'800'000'000.5);
    EXPECT_EQ(withMillis->refreshToken, RedactedString(QStringLiteral("r")));
    EXPECT_EQ(make(R"({"accessToken":"a","expiresAt":0,"expiresIn":3600})")->expiresAt, now + 3600);
    EXPECT_FALSE(make(R"({"accessToken":"a"})")->expiresAt);
    EXPECT_FALSE(make(R"({"accessToken":"a","expiresAt":"1800000000000"})")->expiresAt);
    // An unusable refresh token is only left out.
    EXPECT_FALSE(make(R"({"accessToken":"a","refreshToken":"r r"})")->refreshToken);
    EXPECT_TRUE(make(R"({"accessToken":"a","domain":"www.codebuddy.ai"})").has_value());

    const QString longestUser(512, QLatin1Char('u'));
    EXPECT_TRUE(make(R"({"accessToken":"a"})", longestUser).has_value());
    struct Refused {
        const char* answer;
        QString user;
    } refused[] = {
        {R"({"accessToken":"a"})", longestUser + QLatin1Char('u')},
        {R"({"accessToken":"a"})", QStringLiteral("u\u0007")},
        {R"({"accessToken":"a"})", QStringLiteral("u\u200b")}, // a format character
        {R"({"accessToken":"a"})", QString()},
        {R"({"accessToken":"a b"})", QStringLiteral("u")},
        {R"({"refreshToken":"r"})", QStringLiteral("u")},
        {R"({"accessToken":"a","domain":"evil.example"})", QStringLiteral("u")},
        {R"({"accessToken":"a","domain":null})", QStringLiteral("u")},
    };
    for (const Refused& r : refused) {
        const auto result = make(r.answer, r.user);
        ASSERT_FALSE(result.has_value()) << r.answer;
        EXPECT_EQ(result.error(), AdditionalUsageError::needsAuth()) << r.answer;
    }
}

TEST(CodeBuddyTokenAnswerTest, AuthorizationPageAndState)
{
    const QString host = QStringLiteral("www.codebuddy.ai");
    const auto page = cb::authorization(
        parsedObject(R"({"authUrl":"https://www.codebuddy.ai/login?state=s1","state":"s1"})"), host);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->pageURL, QUrl(QStringLiteral("https://www.codebuddy.ai/login?state=s1")));
    EXPECT_EQ(page->state, QStringLiteral("s1"));
    EXPECT_TRUE(cb::authorization(parsedObject(R"({"authUrl":"https://www.codebuddy.ai:443/x","state":"s"})"), host));

    const std::string state512(512, 's');
    const std::string state513(513, 's');
    EXPECT_TRUE(cb::authorization(parsedObject(R"({"authUrl":"https://www.codebuddy.ai/x","state":")" + state512 + "\"}"), host));
    const std::string refused[] = {
        R"({"authUrl":"https://www.codebuddy.ai:8443/x","state":"s"})",
        R"({"authUrl":"http://www.codebuddy.ai/x","state":"s"})",
        R"({"authUrl":"https://evil.example/x","state":"s"})",
        R"({"authUrl":"https://user:pw@www.codebuddy.ai/x","state":"s"})",
        R"({"authUrl":"https://www.codebuddy.ai/x","state":"s s"})",
        R"({"authUrl":"https://www.codebuddy.ai/x","state":")" + state513 + "\"}",
        R"({"authUrl":"https://www.codebuddy.ai/x"})",
        R"({"state":"s"})",
    };
    for (const std::string& answer : refused) {
        const auto result = cb::authorization(parsedObject(answer), host);
        ASSERT_FALSE(result.has_value()) << answer.substr(0, 80);
        EXPECT_EQ(result.error(), AdditionalUsageError::invalidResponse());
    }
}

TEST(CodeBuddyReadersTest, DatesAndAmounts)
{
    const double expected = 1'735'689'600; // 2025-01-01T00:00:00Z
    const char* sameInstant[] = {
        "1735689600000",
        R"("2025-01-01T00:00:00Z")",
        R"("2025-01-01T00:00:00.000Z")",
        R"("2025-01-01 08:00:00")", // Asia/Shanghai
    };
    for (const char* text : sameInstant) {
        const value v = parsed(text);
        EXPECT_EQ(cb::date(&v), expected) << text;
    }
    const char* noDate[] = {"0", "-5", "10000000000000", "true", R"("2025-01-01")", R"("2025-02-30 00:00:00")",
                            R"("2025-1-1 08:00:00")", R"(" 2025-01-01 08:00:00")", "null", "{}"};
    for (const char* text : noDate) {
        const value v = parsed(text);
        EXPECT_FALSE(cb::date(&v)) << text;
    }
    EXPECT_FALSE(cb::date(nullptr));

    struct AmountCase {
        const char* json;
        std::optional<double> amount;
    } amounts[] = {
        {"1000.5", 1000.5}, {R"("1000.5")", 1000.5}, {"0", 0.0},         {R"("0")", 0.0},
        {"1000000000", 1e9}, {"1000000001", std::nullopt}, {R"("-1")", std::nullopt}, {"-1", std::nullopt},
        {R"("abc")", std::nullopt}, {R"(" 5")", std::nullopt}, {R"("5 ")", std::nullopt}, {R"("inf")", std::nullopt},
        {R"("0x10")", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
    };
    for (const AmountCase& c : amounts) {
        const value v = parsed(c.json);
        EXPECT_EQ(cb::amount(&v), c.amount) << c.json;
    }
}

// A billing reply with the given packages (TotalCount their number unless given).
QByteArray billing(const std::string& packages, std::optional<int> totalCount = std::nullopt)
{
    int count = 0;
    if (!packages.empty()) {
        const value list = parsed("[" + packages + "]");
        count = int(list.get_array().size());
    }
    return QByteArray::fromStdString(R"({"code":0,"data":{"Response":{"Data":{"Accounts":[)" + packages +
                                     R"(],"TotalCount":)" + std::to_string(totalCount.value_or(count)) + "}}}}");
}

std::string package(const std::string& name, const std::string& extra = {}, const std::string& capacity = "1000",
                    const std::string& remainder = "250")
{
    return R"({"Status":0,"CapacityUnit":"credits","CycleCapacitySizePrecise":)" + capacity +
           R"(,"CycleCapacityRemainPrecise":)" + remainder + R"(,"PackageName":")" + name + "\"" + extra + "}";
}

constexpr double kNow = 1'735'689'600; // 2025-01-01T00:00:00Z

TEST(CodeBuddyBillingTest, AmountsAndTheMonthlyCycle)
{
    const auto plain = cb::windows(billing(package("Extra credits")), kNow);
    ASSERT_TRUE(plain.has_value()) << ::testing::PrintToString(plain.error());
    ASSERT_EQ(plain->size(), 1);
    const AdditionalUsageWindow& w = plain->front();
    EXPECT_EQ(w.id, QStringLiteral("codebuddy-0"));
    EXPECT_EQ(w.label, QStringLiteral("Extra credits"));
    EXPECT_EQ(w.usedPercent, 75);
    EXPECT_EQ(w.usedAmount, 750);
    EXPECT_EQ(w.totalAmount, 1000);
    EXPECT_EQ(w.unit, AgentUsageQuotaUnit::credits);
    EXPECT_FALSE(w.resetsAt);
    EXPECT_FALSE(w.horizon);
    EXPECT_FALSE(w.expiresAt);

    // One calendar month from 31 January is 28 February in Shanghai: a monthly window of 40,320 minutes.
    const std::string cycle =
        R"(,"CycleStartTime":"2025-01-31 00:00:00","CycleEndTime":"2025-02-27 23:59:59","DeductionEndTime":"2025-12-31 00:00:00")";
    const auto monthly = cb::windows(billing(package("Pro", cycle + R"(,"CapacityType":2)")), kNow);
    ASSERT_TRUE(monthly.has_value());
    EXPECT_EQ(monthly->front().resetsAt, shanghai("2025-02-28 00:00:00"));
    EXPECT_EQ(monthly->front().horizon, CodexUsageHorizon::month);
    EXPECT_EQ(monthly->front().durationMinutes, 40'320);
    EXPECT_FALSE(monthly->front().expiresAt);

    // Capacity type 1: no reset, the package's end is its expiry.
    const auto other = cb::windows(billing(package("Pro", cycle + R"(,"CapacityType":1)")), kNow);
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(other->front().resetsAt);
    EXPECT_FALSE(other->front().horizon);
    EXPECT_FALSE(other->front().durationMinutes);
    EXPECT_EQ(other->front().expiresAt, shanghai("2025-12-31 00:00:00"));

    // A cycle that ends after the package: no reset either.
    const auto late = cb::windows(
        billing(package("Pro", R"(,"CycleStartTime":1735689600000,"CycleEndTime":1767225600000,"DeductionEndTime":"2025-06-01T00:00:00.000Z","CapacityType":4)")),
        kNow);
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(late->front().resetsAt);
    EXPECT_EQ(late->front().expiresAt, 1'748'736'000);

    // A reset that is not one month after the start is a reset without a horizon.
    const auto weekly = cb::windows(
        billing(package("Pro", R"(,"CycleStartTime":"2025-01-01T00:00:00Z","CycleEndTime":"2025-01-07T23:59:59Z","DeductionEndTime":"2025-12-31T00:00:00Z","CapacityType":4)")),
        kNow);
    ASSERT_TRUE(weekly.has_value());
    EXPECT_EQ(weekly->front().resetsAt, kNow + 7 * 86'400);
    EXPECT_FALSE(weekly->front().horizon);
    EXPECT_FALSE(weekly->front().durationMinutes);
}

TEST(CodeBuddyBillingTest, PackagesTakenSkippedOrRefused)
{
    // Other statuses and ended packages are skipped; ids count only the windows made.
    const std::string mixedPackages = std::string(R"({"Status":1},)") + package("A") + "," +
                                      package("Ended", R"(,"DeductionEndTime":1735689600000)") + "," +
                                      package("B", R"(,"Status":3)") + "," + R"({"Status":true})";
    const auto mixed = cb::windows(billing(mixedPackages), kNow);
    ASSERT_TRUE(mixed.has_value()) << ::testing::PrintToString(mixed.error());
    ASSERT_EQ(mixed->size(), 2);
    EXPECT_EQ(mixed->at(0).label, QStringLiteral("A"));
    EXPECT_EQ(mixed->at(1).label, QStringLiteral("B"));
    EXPECT_EQ(mixed->at(1).id, QStringLiteral("codebuddy-1"));

    // Subscriptions first, the rest in answer order, ids kept.
    const auto sorted =
        cb::windows(billing(package("Extra credits") + "," + package("Pro Subscription") + "," + package("Bonus")), kNow);
    ASSERT_TRUE(sorted.has_value());
    ASSERT_EQ(sorted->size(), 3);
    EXPECT_EQ(sorted->at(0).label, QStringLiteral("Pro Subscription"));
    EXPECT_EQ(sorted->at(0).id, QStringLiteral("codebuddy-1"));
    EXPECT_EQ(sorted->at(1).id, QStringLiteral("codebuddy-0"));
    EXPECT_EQ(sorted->at(2).id, QStringLiteral("codebuddy-2"));

    EXPECT_TRUE(cb::windows(billing(package("Text", {}, R"("1000.5")", R"("0")")), kNow).has_value());

    std::string thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen += (i ? "," : "") + package("P" + std::to_string(i));
    std::string twelve = thirteen.substr(0, thirteen.rfind(",{"));
    EXPECT_EQ(cb::windows(billing(twelve), kNow)->size(), 12);

    struct Case {
        QByteArray body;
        Kind kind;
    } cases[] = {
        {billing(thirteen), Kind::unavailable},
        {billing(R"({"Status":1})"), Kind::unavailable},
        {billing(""), Kind::unavailable},
        {billing(package("A") + "," + package("B") + "," + package("C"), 2), Kind::invalidResponse},
        {billing(R"({"Status":0,"CapacityUnit":"Token","CycleCapacitySizePrecise":1,"CycleCapacityRemainPrecise":0,"PackageName":"T"})"),
         Kind::invalidResponse},
        {billing(package("A", {}, R"("-1")")), Kind::invalidResponse},
        {billing(package("A", {}, R"("abc")")), Kind::invalidResponse},
        {billing(package("A", {}, "0", "0")), Kind::invalidResponse},
        {billing(package("A", {}, "100", "101")), Kind::invalidResponse},
        {billing(package("")), Kind::invalidResponse},
        {billing(package("A") + R"(,5)"), Kind::invalidResponse},
        {R"({"code":0,"data":{"Response":{"Error":null,"Data":{"Accounts":[],"TotalCount":0}}}})", Kind::invalidResponse},
        {R"({"code":0,"data":{"Response":{}}})", Kind::invalidResponse},
        {R"({"code":0,"data":{"Response":{"Data":{"Accounts":{},"TotalCount":0}}}})", Kind::invalidResponse},
        {R"({"code":0,"data":{"Response":{"Data":{"Accounts":[]}}}})", Kind::invalidResponse},
        {R"({"code":401})", Kind::needsAuth},
    };
    for (const Case& c : cases) {
        const auto result = cb::windows(c.body, kNow);
        ASSERT_FALSE(result.has_value()) << c.body.left(160).toStdString();
        EXPECT_TRUE(result.error().isReadingError(c.kind))
            << c.body.left(160).toStdString() << " " << ::testing::PrintToString(result.error());
    }

    std::string over200;
    for (int i = 0; i < 201; ++i)
        over200 += std::string(i ? "," : "") + R"({"Status":1})";
    EXPECT_TRUE(cb::windows(billing(over200), kNow).error().isReadingError(Kind::invalidResponse));
}

} // namespace
} // namespace velmora
