// The reading fetch: grants checked against the provider before anything is read, Antigravity and
// CodeBuddy sent to their own readers, and the file-based providers read from a granted file and
// asked at the loopback server.

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/provider_usage/additional_usage_fetch.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage_client.h"
#include "language_fixture.h"
#include "support/coroutine_run.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::LoopbackHttpsServer;
using testing::ScriptedReply;
using Kind = AdditionalUsageError::Kind;
using Provider = AdditionalUsageProvider;
using Source = AdditionalUsageSource;
using Result = Expected<AdditionalUsageReading, AdditionalUsageFailure>;

// An empty process table: the Antigravity search finds nothing.
class EmptyTable final : public antigravity_local_server::ProcessTable {
public:
    mutable int reads = 0;
    QList<antigravity_local_server::ProcessEntry> processes() const override
    {
        ++reads;
        return {};
    }
    QSet<std::uint64_t> socketInodes(std::int64_t) const override { return {}; }
    QList<antigravity_local_server::ListeningSocket> listeningSockets() const override { return {}; }
};

class AdditionalUsageFetchTest : public testing::LanguageFixture {
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(folder.isValid());
        options.transport.tls = LoopbackHttpsServer::clientConfiguration();
        options.bases.glmInternational = server.baseUrl();
        options.bases.openCode = server.baseUrl();
        options.bases.cursor = server.baseUrl();
        options.antigravity.processTable = table;
        options.clock = &clock;
    }

    AdditionalUsageAccess grant(const QString& name, const QByteArray& bytes, Source source)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(writeFileAtomically(path, bytes).has_value());
        return AdditionalUsageAccess{source, createBookmark(path).value()};
    }

    Result fetch(Provider provider, const AdditionalUsageAccess& access)
    {
        return testing::await(additional_usage_fetch::fetch(provider, access, options));
    }

    LoopbackHttpsServer server;
    QTemporaryDir folder;
    std::shared_ptr<EmptyTable> table = std::make_shared<EmptyTable>();
    ManualClock clock;
    additional_usage_fetch::Options options;
};

TEST_F(AdditionalUsageFetchTest, GrantsAreCheckedBeforeAnythingIsRead)
{
    const auto auth = grant(QStringLiteral("auth.json"), R"({"opencode-go":"k"})", Source::openCodeAuth);
    struct Case {
        Provider provider;
        AdditionalUsageAccess access;
    } cases[] = {
        {Provider::cursor, auth},
        {Provider::opencode, {Source::openCodeAuth, std::nullopt}},
        {Provider::glm, {Source::antigravityLocal, std::nullopt}},
        {Provider::antigravity, {Source::codeBuddyAccount, std::nullopt}},
        {Provider::codebuddy, {Source::openCodeAuth, auth.bookmark}},
    };
    for (const Case& c : cases) {
        const auto result = fetch(c.provider, c.access);
        ASSERT_FALSE(result.has_value()) << rawValue(c.provider).toStdString();
        EXPECT_TRUE(result.error().isReadingError(Kind::needsSetup)) << ::testing::PrintToString(result.error());
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(table->reads, 0);

    // Antigravity needs no bookmark: it goes straight to the search.
    const auto antigravity = fetch(Provider::antigravity, {Source::antigravityLocal, std::nullopt});
    EXPECT_TRUE(antigravity.error().isReadingError(Kind::unavailable));
    EXPECT_EQ(table->reads, 1);
}

TEST_F(AdditionalUsageFetchTest, FileProvidersSendTheirCredentialAndNameTheirSource)
{
    constexpr const char* glmAnswer =
        R"({"code":200,"success":true,"data":{"limits":[{"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":15}]}})";
    constexpr const char* openCodeAnswer = R"({"usage":{"rolling":{"status":"ok","percent":12}}})";
    struct Case {
        Provider provider;
        Source source;
        QByteArray file;
        const char* answer;
        QByteArray header;
        const char* sourceTitle;
    } cases[] = {
        {Provider::glm, Source::zcodeConfig,
         R"({"provider":{"builtin:zai-coding-plan":{"enabled":true,"options":{"baseURL":"https://127.0.0.1/api/anthropic","apiKey":"glm-key"}}}})",
         glmAnswer, "glm-key", "ZCode config.json"},
        {Provider::opencode, Source::openCodeAuth, R"({"opencode-go":{"type":"api","key":"oc-key"}})", openCodeAnswer,
         "Bearer oc-key", "OpenCode auth.json"},
    };
    for (const Case& c : cases) {
        server.enqueue(ScriptedReply::json(200, c.answer));
        const auto result = fetch(c.provider, grant(rawValue(c.source) + QStringLiteral(".json"), c.file, c.source));
        ASSERT_TRUE(result.has_value()) << c.sourceTitle << " " << ::testing::PrintToString(result.error());
        EXPECT_EQ(result->source, QString::fromUtf8(c.sourceTitle));
        EXPECT_EQ(result->fetchedAt, clock.nowSecondsSinceEpoch());
        EXPECT_EQ(result->windows.size(), 1);
        const auto& request = server.requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), c.header);
        EXPECT_EQ(request.header("Accept"), "application/json");
    }

    // Credential failures come before any traffic.
    const int sent = server.requestCount();
    const auto noKey = fetch(Provider::opencode, grant(QStringLiteral("empty.json"), "{}", Source::openCodeAuth));
    EXPECT_TRUE(noKey.error().isReadingError(Kind::needsAuth));
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(AdditionalUsageFetchTest, CodeBuddyGoesToItsClientAndCancellationEndsARequest)
{
    // The client is asked; with nothing stored its reading fails without traffic.
    CodeBuddyUsageClient::Storage empty;
    empty.read = []() -> QCoro::Task<QString> { co_return QString(); };
    empty.save = [](QString) -> QCoro::Task<bool> { co_return true; };
    empty.remove = []() -> QCoro::Task<void> { co_return; };
    int sends = 0;
    CodeBuddyUsageClient client(
        [&sends](CodeBuddyUsageClient::Request, std::shared_ptr<Cancellation>) -> QCoro::Task<CodeBuddyUsageClient::SendResult> {
            ++sends;
            co_return QByteArray();
        },
        empty);
    options.codeBuddy = &client;
    const auto codeBuddy = fetch(Provider::codebuddy, {Source::codeBuddyAccount, std::nullopt});
    EXPECT_EQ(codeBuddy.error().origin, AdditionalUsageFailure::Origin::json);
    EXPECT_EQ(sends, 0);

    // Cancelling while the request is on its way ends the call without a reading.
    options.transport.cancellation = std::make_shared<Cancellation>();
    server.enqueue(ScriptedReply::neverAnswered());
    testing::Running<Result> running;
    running.start(additional_usage_fetch::fetch(
        Provider::opencode, grant(QStringLiteral("auth.json"), R"({"opencode-go":"k"})", Source::openCodeAuth), options));
    ASSERT_TRUE(server.waitForRequests(1));
    options.transport.cancellation->cancel();
    const Result& outcome = running.wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().origin, AdditionalUsageFailure::Origin::cancelled);
}

} // namespace
} // namespace velmora
