// The usage transport against the loopback HTTPS server, answering each provider's usage endpoint
// with recorded-shape answers, error statuses, Retry-After, slow, cut and oversized answers.

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"
#include "VelmoraRelay/provider_usage/additional_usage_transport.h"
#include "support/coroutine_run.h"
#include "support/loopback_https_server.h"

#include <QCoreApplication>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace velmora {
namespace {

using testing::LoopbackHttpsServer;
using testing::RecordedRequest;
using testing::ScriptedReply;
using Kind = AdditionalUsageError::Kind;
namespace transport = additional_usage_transport;

class AdditionalUsageTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        options.tls = LoopbackHttpsServer::clientConfiguration();
        options.scheduler = &scheduler;
        options.clock = &clock;
    }

    AdditionalUsageCredential credential(const QString& path, const QString& header = QStringLiteral("Authorization"),
                                         const QString& prefix = QStringLiteral("Bearer "))
    {
        return AdditionalUsageCredential{RedactedString(QStringLiteral("tok-123")), server.url(path), header, prefix};
    }

    transport::Result send(const AdditionalUsageCredential& c) { return testing::await(transport::send(c, options)); }

    LoopbackHttpsServer server;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    transport::Options options;
};

TEST_F(AdditionalUsageTransportTest, EachProviderEndpointGivesItsWindows)
{
    struct Case {
        AdditionalUsageProvider provider;
        const char* path;
        const char* header;
        const char* prefix;
        QByteArray body;
        int windows;
    } cases[] = {
        {AdditionalUsageProvider::cursor, "/api/usage-summary", "Cookie", "WorkosCursorSessionToken=",
         R"({"billingCycleEnd":"2026-01-31T00:00:00.000Z","membershipType":"pro","individualUsage":{"plan":{"totalPercentUsed":60,"apiPercentUsed":10},"onDemand":{"enabled":false}}})",
         2},
        {AdditionalUsageProvider::glm, "/api/monitor/usage/quota/limit", "Authorization", "",
         R"({"code":200,"msg":"ok","success":true,"data":{"limits":[{"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":15,"nextResetTime":1789312697938}]}})",
         1},
        {AdditionalUsageProvider::opencode, "/zen/go/v1/usage", "Authorization", "Bearer ",
         R"({"usage":{"rolling":{"status":"ok","percent":12,"resetsAt":"2026-01-31T00:00:00Z"},"weekly":{"status":"ok","percent":30,"resetsAt":"2026-02-02T00:00:00Z"}}})",
         2},
    };
    for (const Case& c : cases) {
        server.enqueue(ScriptedReply::json(200, c.body).withHeader("Set-Cookie", "session=abc; Path=/"));
        const auto result =
            send(credential(QString::fromLatin1(c.path), QString::fromLatin1(c.header), QString::fromLatin1(c.prefix)));
        ASSERT_TRUE(result.has_value()) << c.path << " " << ::testing::PrintToString(result.error());
        EXPECT_EQ(result->status, 200);
        const auto windows = additional_usage_reading::windows(result->body, c.provider);
        ASSERT_TRUE(windows.has_value()) << c.path;
        EXPECT_EQ(windows->size(), c.windows) << c.path;
    }
    ASSERT_EQ(server.requestCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const RecordedRequest& got = server.requests()[i];
        EXPECT_EQ(got.method, "GET");
        EXPECT_EQ(got.path, QByteArray(cases[i].path));
        EXPECT_EQ(got.header(cases[i].header), QByteArray(cases[i].prefix) + "tok-123");
        // Nothing is kept from one request to the next.
        if (QByteArray(cases[i].header) != "Cookie")
            EXPECT_FALSE(got.hasHeader("cookie")) << i;
    }
}

TEST_F(AdditionalUsageTransportTest, StatusesMapToReadingErrors)
{
    struct Case {
        ScriptedReply reply;
        std::optional<AdditionalUsageError> error;
    };
    const QByteArray inAnHour = formatImfFixdate(clock.nowEpochSeconds() + 3600).toLatin1();
    const QByteArray anHourAgo = formatImfFixdate(clock.nowEpochSeconds() - 3600).toLatin1();
    const Case cases[] = {
        {ScriptedReply::json(204, ""), std::nullopt},
        {ScriptedReply::json(401, R"({"error":"unauthorized"})"), AdditionalUsageError::needsAuth()},
        {ScriptedReply::json(403, "{}"), AdditionalUsageError::needsAuth()},
        {ScriptedReply::json(500, "{}"), AdditionalUsageError::unavailable()},
        {ScriptedReply::json(404, "{}"), AdditionalUsageError::unavailable()},
        {ScriptedReply::redirect(302, server.url(u"/login").toEncoded()), AdditionalUsageError::unavailable()},
        {ScriptedReply::redirect(307, "https://example.invalid/"), AdditionalUsageError::unavailable()},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", "30"), AdditionalUsageError::rateLimited(300)},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", "600"), AdditionalUsageError::rateLimited(600)},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", "900.5"), AdditionalUsageError::rateLimited(900.5)},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", inAnHour), AdditionalUsageError::rateLimited(3600)},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", anHourAgo), AdditionalUsageError::rateLimited(300)},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", "soon"), AdditionalUsageError::rateLimited(300)},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", "nan"), AdditionalUsageError::rateLimited(300)},
        {ScriptedReply::json(429, "{}"), AdditionalUsageError::rateLimited(300)},
    };
    for (const Case& c : cases) {
        server.enqueue(c.reply);
        const auto result = send(credential(QStringLiteral("/zen/go/v1/usage")));
        if (!c.error) {
            EXPECT_TRUE(result.has_value()) << c.reply.status;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.reply.status;
        EXPECT_EQ(result.error(), AdditionalUsageFailure(*c.error))
            << c.reply.status << " " << ::testing::PrintToString(result.error());
    }
    // Redirects were not followed: one request per answer.
    EXPECT_EQ(server.requestCount(), int(std::size(cases)));
}

TEST_F(AdditionalUsageTransportTest, RetryAfterReading)
{
    const double now = 1'700'000'000;
    EXPECT_EQ(transport::retryAfterSeconds("120", now), 300);
    EXPECT_EQ(transport::retryAfterSeconds("600", now), 600);
    EXPECT_EQ(transport::retryAfterSeconds("+700", now), 700);
    EXPECT_EQ(transport::retryAfterSeconds("1e3", now), 1000);
    for (const char* text : {"", " 600", "600 ", "0x400", "inf", "-inf", "600s", "6,000"})
        EXPECT_EQ(transport::retryAfterSeconds(text, now), 300) << text;
    EXPECT_EQ(transport::retryAfterSeconds(formatImfFixdate(1'700'004'000).toLatin1(), now), 4000);
    // No answer stops a provider for more than a day.
    for (const QByteArray& text : {QByteArray("86400"), QByteArray("86401"), QByteArray("1e12"),
                                   QByteArray("Fri, 31 Dec 9999 23:59:59 GMT")})
        EXPECT_EQ(transport::retryAfterSeconds(text, now), 86'400) << text.toStdString();
    EXPECT_EQ(transport::retryAfterSeconds("86399.5", now), 86'399.5);
    EXPECT_TRUE(transport::validate(299, {}, now).has_value());
    EXPECT_FALSE(transport::validate(199, {}, now).has_value());
}

TEST_F(AdditionalUsageTransportTest, SlowAnswersTimeOutAfterFifteenSeconds)
{
    server.enqueue(ScriptedReply::neverAnswered());
    testing::Running<transport::Result> running;
    running.start(transport::send(credential(QStringLiteral("/api/usage-summary")), options));
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(std::chrono::milliseconds(14'999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.done());
    clock.advance(std::chrono::milliseconds(1));
    const auto& result = running.wait();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().origin, AdditionalUsageFailure::Origin::network);
}

TEST_F(AdditionalUsageTransportTest, OversizedAndCutAnswers)
{
    server.enqueue(ScriptedReply::json(200, QByteArray(transport::kMaximumBodyBytes + 1, ' ')));
    EXPECT_EQ(send(credential(QStringLiteral("/a"))).error(), AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
    ScriptedReply cut = ScriptedReply::json(200, R"({"usage":{"rolling":{"status":"ok","percent":12}}})");
    cut.cutAfter = 10;
    server.enqueue(cut);
    EXPECT_EQ(send(credential(QStringLiteral("/b"))).error().origin, AdditionalUsageFailure::Origin::network);
    server.enqueue(ScriptedReply::json(200, QByteArray(transport::kMaximumBodyBytes, ' ')));
    EXPECT_TRUE(send(credential(QStringLiteral("/c"))).has_value());
}

TEST_F(AdditionalUsageTransportTest, ABodyPastTheCapIsRefusedAsItArrivesThoughThePeerThenStalls)
{
    // No length announced, a little more than the cap sent, then silence with the connection kept
    // open. The time-out is on the manual scheduler and never fires by itself: only the cap can
    // end this request, and it must do so when the chunk past it arrives.
    ScriptedReply stalling = ScriptedReply::json(200, QByteArray(transport::kMaximumBodyBytes + 65'536, ' '));
    stalling.announcesLength = false;
    stalling.keepsOpen = true;
    server.enqueue(stalling);
    testing::Running<transport::Result> running;
    running.start(transport::send(credential(QStringLiteral("/api/usage")), options));
    const bool refusedAtOnce = testing::runEventLoopUntil([&] { return running.done(); }, std::chrono::seconds(5));
    EXPECT_TRUE(refusedAtOnce) << "the cap was not checked while the body arrived";
    if (!refusedAtOnce)
        clock.advance(transport::kTimeout); // ends the request through its time-out
    const auto& result = running.wait();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
}

TEST_F(AdditionalUsageTransportTest, CredentialsTravelOnlyOverHttps)
{
    LoopbackHttpsServer plain(LoopbackHttpsServer::Options{LoopbackHttpsServer::Transport::PlainHttp, nullptr});
    ASSERT_TRUE(plain.isListening());
    plain.setHandler([](const RecordedRequest&) { return ScriptedReply::json(200, "{}"); });
    AdditionalUsageCredential c{RedactedString(QStringLiteral("tok")), plain.url(u"/usage"), QStringLiteral("Authorization"),
                                QString()};
    const auto refused = send(c);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().origin, AdditionalUsageFailure::Origin::network);
    for (const char* url : {"http://api.z.ai/api/monitor/usage/quota/limit", "ftp://127.0.0.1/x", "https:///nohost"}) {
        c.endpoint = QUrl(QString::fromLatin1(url));
        EXPECT_FALSE(send(c).has_value()) << url;
    }
    EXPECT_EQ(plain.requestCount(), 0);
    // Tests may allow plain http on loopback.
    options.allowsPlainLoopback = true;
    c.endpoint = plain.url(u"/usage");
    EXPECT_TRUE(send(c).has_value());
    c.endpoint = QUrl(QStringLiteral("http://api.z.ai/usage"));
    EXPECT_FALSE(send(c).has_value());
}

TEST_F(AdditionalUsageTransportTest, UntrustedCertificatesOnlyOnTheNamedLoopbackPort)
{
    options.tls = QSslConfiguration::defaultConfiguration(); // the test CA is not trusted
    server.setHandler([](const RecordedRequest&) { return ScriptedReply::json(200, R"({"response":{}})"); });
    const int port = server.port();
    struct Case {
        QString host;
        std::optional<int> localPort;
        bool accepted;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), port, true},
        {QStringLiteral("127.0.0.1"), port + 1, false},
        {QStringLiteral("localhost"), port, false},
        {QStringLiteral("127.0.0.1"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        QUrl url = server.url(u"/exa.language_server_pb.LanguageServerService/GetUserStatus");
        url.setHost(c.host);
        const auto result = testing::await(transport::data(QNetworkRequest(url), c.localPort, options));
        EXPECT_EQ(result.has_value(), c.accepted) << c.host.toStdString() << " " << c.localPort.value_or(-1);
        if (!result.has_value())
            EXPECT_EQ(result.error().origin, AdditionalUsageFailure::Origin::network);
    }
}

} // namespace
} // namespace velmora
