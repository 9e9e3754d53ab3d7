// The additional-usage store: enabling, grants, the poll loop on the test clock over the loopback
// usage service, rate limits, superseded polls, the persisted settings, the snapshots, and the
// access setup through the folder panel slot and the CodeBuddy sign-in.

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/provider_usage/additional_usage_fetch.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"
#include "VelmoraRelay/provider_usage/additional_usage_transport.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage_client.h"
#include "language_fixture.h"
#include "support/coroutine_run.h"
#include "support/held_folder_panels.h"
#include "support/log_capture.h"
#include "support/loopback_https_server.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpsServer;
using testing::ScriptedReply;
using Provider = AdditionalUsageProvider;
using Source = AdditionalUsageSource;
using Result = AdditionalUsageStore::FetchResult;

constexpr const char* kOpenCodeAnswer = R"({"usage":{"rolling":{"status":"ok","percent":12}}})";

QString text(const char* english)
{
    return QString::fromUtf8(english);
}

// A fetch that the test settles by hand.
struct HeldFetch {
    struct Call {
        Provider provider;
        AdditionalUsageAccess access;
        std::shared_ptr<QPromise<Result>> promise = std::make_shared<QPromise<Result>>();
        void settle(Result result)
        {
            promise->addResult(std::move(result));
            promise->finish();
        }
    };
    std::vector<Call> calls;

    // A fetch still open when the test ends ends as cancelled (its loop is gone by then).
    ~HeldFetch()
    {
        for (Call& call : calls) {
            if (!call.promise->future().isFinished())
                call.settle(unexpected(AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::cancelled, {})));
        }
    }

    AdditionalUsageStore::Fetch function()
    {
        return [this](Provider provider, AdditionalUsageAccess access) -> QCoro::Task<Result> {
            calls.push_back({provider, access});
            QPromise<Result>& promise = *calls.back().promise;
            promise.start();
            QFuture<Result> future = promise.future();
            co_return co_await future;
        };
    }
    void settle(Result result) { calls.back().settle(std::move(result)); }
};

// Lets queued work (a settled fetch resuming its loop) run.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class AdditionalUsageStoreTest : public testing::LanguageFixture {
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("provider-defaults.json")));
        environment.scheduler = &scheduler;
        environment.clock = &clock;
        environment.homeDirectory = folder.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(environment.homeDirectory));
    }

    std::unique_ptr<AdditionalUsageStore> makeStore(AdditionalUsageStore::Fetch fetch,
                                                    std::optional<VelmoraQAConfiguration> qa = std::nullopt)
    {
        auto store = std::make_unique<AdditionalUsageStore>(defaults, qa, std::move(fetch), 300s, environment);
        store->setOnChange([this] { ++changes; });
        return store;
    }

    QString key(Provider provider, const char* suffix) const
    {
        return AdditionalUsageStore::defaultsKeyPrefix(provider) + QLatin1String(suffix);
    }

    AdditionalUsageAccess fileGrant(const QString& name, const QByteArray& bytes, Source source)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(writeFileAtomically(path, bytes).has_value());
        return AdditionalUsageAccess{source, createBookmark(path).value()};
    }

    static void runUntil(velmora::testing::FunctionRef<bool()> condition)
    {
        ASSERT_TRUE(testing::runEventLoopUntil(condition, 30s));
    }

    QTemporaryDir folder;
    std::shared_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    AdditionalUsageStore::Environment environment;
    int changes = 0;
};

TEST_F(AdditionalUsageStoreTest, PollsTheLoopbackServiceFromEnableThroughRetryToDisable)
{
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening());
    additional_usage_fetch::Options options;
    options.transport.tls = LoopbackHttpsServer::clientConfiguration();
    options.transport.clock = &clock;
    options.bases.openCode = server.baseUrl();
    options.clock = &clock;
    auto store = makeStore([options](Provider provider, AdditionalUsageAccess access) {
        return additional_usage_fetch::fetch(provider, std::move(access), options);
    });
    int readingsChanged = 0;
    QObject::connect(store.get(), &AdditionalUsageStore::readingsChanged, [&] { ++readingsChanged; });
    const Provider oc = Provider::opencode;

    // Enabled without a grant: nothing is read.
    store->setEnabled(true, oc);
    EXPECT_EQ(store->enabled(), QSet<Provider>{oc});
    EXPECT_EQ(store->statusText(oc), text("Choose Allow Access to set up this provider."));
    EXPECT_EQ(defaults->boolean(key(oc, ".enabled")), true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // The grant starts the first poll at once.
    server.enqueue(ScriptedReply::json(200, kOpenCodeAnswer));
    const auto grant = fileGrant(QStringLiteral("auth.json"), R"({"opencode-go":{"type":"api","key":"oc-key"}})",
                                 Source::openCodeAuth);
    store->saveAccess(grant, oc);
    EXPECT_EQ(defaults->string(key(oc, ".source")), QStringLiteral("openCodeAuth"));
    EXPECT_EQ(defaults->data(key(oc, ".bookmark")), grant.bookmark);
    EXPECT_TRUE(store->refreshing().contains(oc));
    EXPECT_EQ(store->statusText(oc), text("Refreshing usage…"));
    runUntil([&] { return store->readings().contains(oc); });
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer oc-key");
    EXPECT_TRUE(store->refreshing().isEmpty());
    EXPECT_EQ(store->statusText(oc), text("Usage updated"));
    EXPECT_EQ(store->readings()[oc].fetchedAt, clock.nowSecondsSinceEpoch());
    EXPECT_EQ(store->usageSnapshot(oc).quotaWindows.size(), 1);
    EXPECT_FALSE(store->visibleMessage(oc).has_value());
    EXPECT_EQ(changes, 3);

    // The next poll follows 300 s later; the service asks to wait 600 s.
    server.enqueue(ScriptedReply::json(429, "{}").withHeader("Retry-After", "600"));
    clock.advance(299s);
    EXPECT_EQ(server.requestCount(), 1);
    clock.advance(1s);
    runUntil([&] { return server.requestCount() == 2 && store->refreshing().isEmpty(); });
    const double failedAt = clock.nowSecondsSinceEpoch();
    EXPECT_FALSE(store->readings().contains(oc)) << "a failed poll keeps no older reading";
    EXPECT_EQ(store->statusText(oc), AdditionalUsageError::rateLimited(600).message());
    EXPECT_EQ(store->visibleMessage(oc), AdditionalUsageError::rateLimited(600).message());
    EXPECT_EQ(store->retryDate(oc), failedAt + 600);
    EXPECT_EQ(defaults->doubleValue(key(oc, ".retry")), failedAt + 600);
    EXPECT_EQ(changes, 4);

    // After the interval the rate limit still lies ahead: the loop waits without asking.
    clock.advance(300s);
    EXPECT_EQ(store->statusText(oc), text("Provider rate limited. Waiting before retrying."));
    EXPECT_EQ(server.requestCount(), 2);

    // At the retry date it asks again, and the reading clears the retry date.
    server.enqueue(ScriptedReply::json(200, kOpenCodeAnswer));
    clock.advance(300s);
    runUntil([&] { return store->readings().contains(oc); });
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_FALSE(store->retryDate(oc).has_value());
    EXPECT_FALSE(defaults->contains(key(oc, ".retry")));
    EXPECT_EQ(store->statusText(oc), text("Usage updated"));
    EXPECT_EQ(readingsChanged, 3) << "two readings and the failure that removed one";

    // Turning off stops the loop and clears the reading; the grant stays.
    store->setEnabled(false, oc);
    EXPECT_TRUE(store->readings().isEmpty());
    EXPECT_TRUE(store->messages().isEmpty());
    EXPECT_TRUE(store->hasAccess(oc));
    EXPECT_EQ(defaults->boolean(key(oc, ".enabled")), false);
    const CodexUsageSnapshot off = store->usageSnapshot(oc);
    EXPECT_TRUE(off.quotaWindows.isEmpty());
    EXPECT_EQ(off.message, text("Disabled. Credential reads and polling stopped; readings cleared."));
    clock.advance(900s);
    drain();
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(AdditionalUsageStoreTest, FailedReadingsAndWritesLogNoCredential)
{
    const QString secret = QStringLiteral("oc-secret-7f3a9c41d2");
    const QByteArray auth = R"({"opencode-go":{"type":"api","key":")" + secret.toUtf8() + R"("}})";
    // Settings below a plain file cannot be written: every change of the store logs a failed write
    // (and the settings keep the values in memory).
    ASSERT_TRUE(writeFileAtomically(folder.filePath(QStringLiteral("blocker")), "x").has_value());
    defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("blocker/provider-defaults.json")));
    velmora::testing::LogCapture logs;

    // One poll of a fresh store against `base`, the answer already queued there.
    const auto pollOnce = [&](const QUrl& base) {
        additional_usage_fetch::Options options;
        options.transport.tls = LoopbackHttpsServer::clientConfiguration();
        options.transport.clock = &clock;
        options.bases.openCode = base;
        options.clock = &clock;
        auto store = makeStore([options](Provider provider, AdditionalUsageAccess access) {
            return additional_usage_fetch::fetch(provider, std::move(access), options);
        });
        store->setEnabled(true, Provider::opencode);
        store->saveAccess(fileGrant(QStringLiteral("auth.json"), auth, Source::openCodeAuth), Provider::opencode);
        runUntil([&] { return store->refreshing().isEmpty(); });
        EXPECT_FALSE(store->readings().contains(Provider::opencode));
        EXPECT_FALSE(store->statusText(Provider::opencode).isEmpty());
        store->removeAccess(Provider::opencode);
        // Past any rate limit the answer asked for (the settings keep it in memory).
        clock.advance(std::chrono::hours(25));
    };

    QUrl gone;
    {
        LoopbackHttpsServer server;
        ASSERT_TRUE(server.isListening());
        const ScriptedReply failures[] = {
            ScriptedReply::json(401, R"({"error":"bad key oc-secret-7f3a9c41d2"})"),
            ScriptedReply::json(429, "{}").withHeader("Retry-After", "600"),
            ScriptedReply::json(500, "{}"),
            ScriptedReply::json(200, "not json"),
            ScriptedReply::json(200, QByteArray(additional_usage_transport::kMaximumBodyBytes + 1, ' ')),
        };
        int requests = 0;
        for (const ScriptedReply& failure : failures) {
            SCOPED_TRACE(failure.status);
            server.enqueue(failure);
            pollOnce(server.baseUrl());
            ASSERT_EQ(server.requestCount(), ++requests);
            EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + secret.toUtf8());
        }
        gone = server.baseUrl();
    }
    // A refused connection.
    pollOnce(gone);

    EXPECT_TRUE(logs.contains(QStringLiteral("defaults_write_failed"))) << logs.text().toStdString();
    for (const QString& leaked : {secret, QStringLiteral("Bearer ")})
        EXPECT_FALSE(logs.contains(leaked)) << leaked.toStdString() << " in\n" << logs.text().toStdString();
}

TEST_F(AdditionalUsageStoreTest, RateLimitsWaitAtLeastTheIntervalAndLongOnesInDailyPieces)
{
    struct Case {
        double asked;
        double waited;
    } cases[] = {{5, 300}, {1000, 1000}, {std::numeric_limits<double>::infinity(), 300}, {3 * 86'400, 86'400}};
    for (const Case& c : cases) {
        HeldFetch fetch;
        auto store = makeStore(fetch.function());
        store->setEnabled(true, Provider::glm);
        store->saveAccess(fileGrant(QStringLiteral("s.json"), "{}", Source::claudeSettings), Provider::glm);
        runUntil([&] { return fetch.calls.size() == 1; });
        const double start = clock.nowSecondsSinceEpoch();
        fetch.settle(unexpected(AdditionalUsageFailure(AdditionalUsageError::rateLimited(c.asked))));
        runUntil([&] { return store->refreshing().isEmpty(); });
        EXPECT_EQ(store->retryDate(Provider::glm), start + c.waited) << c.asked;
        EXPECT_EQ(defaults->doubleValue(key(Provider::glm, ".retry")), start + c.waited);

        // A restart reads the retry date again and waits for it before asking.
        store.reset();
        HeldFetch later;
        auto restarted = makeStore(later.function());
        EXPECT_EQ(restarted->retryDate(Provider::glm), start + c.waited);
        EXPECT_EQ(restarted->statusText(Provider::glm), text("Provider rate limited. Waiting before retrying."));
        EXPECT_TRUE(later.calls.empty());
        // The loop sleeps in pieces of at most a day, checking in between.
        const auto firstSleep = scheduler.nextDueIn();
        ASSERT_TRUE(firstSleep.has_value());
        EXPECT_LE(*firstSleep, std::chrono::milliseconds(86'400s));
        clock.advance(std::chrono::milliseconds(static_cast<std::int64_t>(c.waited * 1000)));
        runUntil([&] { return later.calls.size() == 1; });
        later.settle(AdditionalUsageReading{{}, clock.nowSecondsSinceEpoch(), QStringLiteral("x")});
        runUntil([&] { return restarted->readings().contains(Provider::glm); });
        EXPECT_FALSE(defaults->contains(key(Provider::glm, ".retry")));
        restarted->removeAccess(Provider::glm);
        clock.advance(400s);
    }
}

TEST_F(AdditionalUsageStoreTest, AStoredRetryDateFarAheadIsWaitedForADayAtMost)
{
    // As another version, a clock set years ahead or a hand edit may have left it in the file.
    const auto grant = fileGrant(QStringLiteral("s.json"), "{}", Source::claudeSettings);
    const QString file = defaults->filePath();
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".enabled"), true).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".source"), QStringLiteral("claudeSettings")).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".bookmark"), *grant.bookmark).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".retry"), 253'402'300'799.0).has_value()); // 9999-12-31
    ASSERT_TRUE(defaults->flush().has_value());
    defaults = std::make_shared<DefaultsStore>(file);

    HeldFetch fetch;
    const double start = clock.nowSecondsSinceEpoch();
    auto store = makeStore(fetch.function());
    ASSERT_TRUE(store->retryDate(Provider::glm).has_value());
    EXPECT_EQ(*store->retryDate(Provider::glm), start + 86'400);
    EXPECT_EQ(store->statusText(Provider::glm), text("Provider rate limited. Waiting before retrying."));
    drain();
    EXPECT_TRUE(fetch.calls.empty());
    clock.advance(86'400s);
    runUntil([&] { return fetch.calls.size() == 1; });
    fetch.settle(AdditionalUsageReading{{}, clock.nowSecondsSinceEpoch(), QStringLiteral("x")});
    runUntil([&] { return store->readings().contains(Provider::glm); });
    EXPECT_FALSE(defaults->contains(key(Provider::glm, ".retry")));
}

TEST_F(AdditionalUsageStoreTest, SupersededPollsAreDropped)
{
    HeldFetch fetch;
    auto store = makeStore(fetch.function());
    const Provider cursor = Provider::cursor;
    const auto first = fileGrant(QStringLiteral("a"), "{}", Source::cursorStorage);
    const auto second = fileGrant(QStringLiteral("b"), "{}", Source::cursorStorage);
    const AdditionalUsageReading reading{{}, 1, QStringLiteral("x")};
    store->setEnabled(true, cursor);
    store->saveAccess(first, cursor);
    runUntil([&] { return fetch.calls.size() == 1; });

    // A refresh while a poll runs does nothing.
    store->refresh(cursor);
    drain();
    EXPECT_EQ(fetch.calls.size(), 1u);

    // A new grant starts a new loop; the old loop's result is dropped.
    store->saveAccess(second, cursor);
    runUntil([&] { return fetch.calls.size() == 2; });
    EXPECT_EQ(fetch.calls[1].access, second);
    fetch.calls[0].settle(reading);
    drain();
    EXPECT_FALSE(store->readings().contains(cursor));
    EXPECT_TRUE(store->refreshing().contains(cursor));

    // Turning off during the fetch drops that result too.
    const int before = changes;
    store->setEnabled(false, cursor);
    fetch.settle(reading);
    drain();
    EXPECT_TRUE(store->readings().isEmpty());
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(store->usageSnapshot(cursor).message, text("Disabled. Credential reads and polling stopped; readings cleared."));

    // Other failures show the generic text and set no retry date; refresh polls again at once.
    store->setEnabled(true, cursor);
    runUntil([&] { return fetch.calls.size() == 3; });
    fetch.settle(unexpected(AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::network, "refused")));
    runUntil([&] { return store->refreshing().isEmpty(); });
    EXPECT_EQ(store->statusText(cursor), AdditionalUsageError::unavailable().message());
    EXPECT_FALSE(store->retryDate(cursor).has_value());
    store->refresh(cursor);
    runUntil([&] { return fetch.calls.size() == 4; });
}

TEST_F(AdditionalUsageStoreTest, RestoresOnlyValidSettings)
{
    const auto bookmark = fileGrant(QStringLiteral("g"), "{}", Source::claudeSettings).bookmark;
    for (Provider p : {Provider::cursor, Provider::glm, Provider::codebuddy}) {
        ASSERT_TRUE(defaults->set(key(p, ".enabled"), true).has_value());
    }
    ASSERT_TRUE(defaults->set(key(Provider::cursor, ".source"), QStringLiteral("claudeSettings")).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".source"), QStringLiteral("claudeSettings")).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".bookmark"), *bookmark).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::opencode, ".source"), QStringLiteral("nonsense")).has_value());

    HeldFetch fetch;
    auto store = makeStore(fetch.function());
    EXPECT_EQ(store->enabled(), (QSet<Provider>{Provider::cursor, Provider::glm, Provider::codebuddy}));
    EXPECT_FALSE(store->hasAccess(Provider::cursor));
    EXPECT_EQ(store->access(Provider::glm), (AdditionalUsageAccess{Source::claudeSettings, bookmark}));
    EXPECT_FALSE(store->hasAccess(Provider::opencode));
    EXPECT_EQ(store->statusText(Provider::cursor), text("Choose Allow Access to set up this provider."));
    runUntil([&] { return fetch.calls.size() == 1; });
    EXPECT_EQ(fetch.calls[0].provider, Provider::glm);

    const auto snapshots = store->usageSnapshots();
    EXPECT_EQ(snapshots.size(), 5);
    for (const char* name : {"cursor", "antigravity", "glm", "opencode", "codebuddy"})
        EXPECT_TRUE(snapshots.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(snapshots[QStringLiteral("antigravity")].message,
              text("Disabled. Credential reads and polling stopped; readings cleared."));
}

TEST_F(AdditionalUsageStoreTest, AnIsolatedBuildWithoutProviderSetupKeepsToCodeBuddy)
{
    ASSERT_TRUE(defaults->set(key(Provider::glm, ".enabled"), true).has_value());
    ASSERT_TRUE(defaults->set(key(Provider::codebuddy, ".enabled"), true).has_value());
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa");
    HeldFetch fetch;
    auto store = makeStore(fetch.function(), qa);
    EXPECT_FALSE(store->allowsPersonalProviders());
    EXPECT_EQ(store->enabled(), QSet<Provider>{Provider::codebuddy});

    const QStringList keysBefore = defaults->keys();
    store->setEnabled(true, Provider::cursor);
    EXPECT_EQ(defaults->keys(), keysBefore);
    EXPECT_FALSE(store->enabled().contains(Provider::cursor));
    EXPECT_EQ(store->usageSnapshot(Provider::cursor).message,
              text("Personal usage access is disabled in this isolated QA build."));

    const auto refused = testing::await(store->setUp(Provider::cursor));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, 1);
    EXPECT_EQ(refused.error().description, text("Provider setup is unavailable in this build."));
    EXPECT_FALSE(store->enabled().contains(Provider::cursor));
}

TEST_F(AdditionalUsageStoreTest, SetUpGrantsTheDefaultLocationUnlessACustomOneIsAllowed)
{
    testing::HeldFolderPanelsScope panels;
    HeldFetch fetch;
    auto store = makeStore(fetch.function());
    const QDir home(environment.homeDirectory);

    // Antigravity needs nothing picked.
    ASSERT_TRUE(testing::await(store->setUp(Provider::antigravity)).has_value());
    EXPECT_TRUE(panels->requests.empty());
    EXPECT_EQ(store->access(Provider::antigravity), (AdditionalUsageAccess{Source::antigravityLocal, std::nullopt}));
    EXPECT_FALSE(defaults->contains(key(Provider::antigravity, ".bookmark")));

    ASSERT_TRUE(home.mkpath(QStringLiteral(".claude")));
    const QString settings = home.filePath(QStringLiteral(".claude/settings.json"));
    const QString other = home.filePath(QStringLiteral("other.json"));
    ASSERT_TRUE(writeFileAtomically(settings, "{}").has_value());
    ASSERT_TRUE(writeFileAtomically(other, "{}").has_value());

    struct Case {
        bool custom;
        QString chosen;
        bool granted;
    } cases[] = {{false, other, false}, {true, other, true}, {false, settings, true}};
    for (const Case& c : cases) {
        testing::Running<Expected<void, ProviderSetupError>> running;
        running.start(store->setUp(Provider::glm, Source::zcodeConfig, c.custom));
        ASSERT_FALSE(panels->requests.empty());
        const FolderPanelOptions& panel = panels->requests.back().options;
        EXPECT_EQ(panel.title, QStringLiteral("Connect GLM"));
        EXPECT_EQ(panel.prompt, QStringLiteral("Allow Access"));
        EXPECT_TRUE(panel.canChooseFiles);
        EXPECT_FALSE(panel.canChooseDirectories);
        EXPECT_TRUE(panel.showsHiddenFiles);
        EXPECT_EQ(panel.directory, c.custom ? home.path() : home.filePath(QStringLiteral(".claude")));
        EXPECT_EQ(panel.selectedName, c.custom ? QString() : QStringLiteral("settings.json"));
        panels->answer({c.chosen});
        const auto& result = running.wait();
        EXPECT_EQ(result.has_value(), c.granted) << c.chosen.toStdString();
        if (c.granted) {
            EXPECT_EQ(store->access(Provider::glm)->source, Source::zcodeConfig);
            EXPECT_EQ(resolveBookmark(*store->access(Provider::glm)->bookmark)->path, c.chosen);
        } else {
            EXPECT_EQ(result.error().kind, ProviderSetupError::Kind::location);
            EXPECT_FALSE(store->hasAccess(Provider::glm));
        }
        EXPECT_TRUE(store->enabled().contains(Provider::glm));
    }

    // Cursor's panel picks folders at globalStorage; a cancelled panel stores nothing, and a second
    // setup while a panel is open brings that one to the front.
    testing::Running<Expected<void, ProviderSetupError>> cursor;
    cursor.start(store->setUp(Provider::cursor));
    const auto& panel = panels->requests.back();
    EXPECT_TRUE(panel.options.canChooseDirectories);
    EXPECT_FALSE(panel.options.canChooseFiles);
    EXPECT_EQ(panel.options.directory,
              home.filePath(QStringLiteral("Library/Application Support/Cursor/User/globalStorage")));
    const auto second = testing::await(store->setUp(Provider::opencode));
    EXPECT_EQ(second.error().kind, ProviderSetupError::Kind::cancelled);
    EXPECT_EQ(panel.panel->raised, 1);
    panels->answer({});
    EXPECT_EQ(cursor.wait().error().kind, ProviderSetupError::Kind::cancelled);
    EXPECT_FALSE(store->hasAccess(Provider::cursor));
    EXPECT_TRUE(store->enabled().contains(Provider::cursor));
}

TEST_F(AdditionalUsageStoreTest, CodeBuddySignInRunsOnceAndReportsItsFailure)
{
    // The service refuses the sign-in request once the test lets it answer.
    int sent = 0;
    QPromise<CodeBuddyUsageClient::SendResult> answer;
    answer.start();
    auto refuse = [&sent, &answer](CodeBuddyUsageClient::Request, std::shared_ptr<Cancellation>)
        -> QCoro::Task<CodeBuddyUsageClient::SendResult> {
        ++sent;
        QFuture<CodeBuddyUsageClient::SendResult> future = answer.future();
        co_return co_await future;
    };
    CodeBuddyUsageClient::Storage storage{
        [] () -> QCoro::Task<QString> { co_return QString(); },
        [](QString) -> QCoro::Task<bool> { co_return true; },
        []() -> QCoro::Task<void> { co_return; },
    };
    CodeBuddyUsageClient client(refuse, storage, {QUrl(QStringLiteral("https://127.0.0.1")), &scheduler, &clock, nullptr});
    environment.codeBuddy = &client;
    HeldFetch fetch;
    auto store = makeStore(fetch.function());

    testing::Running<Expected<void, ProviderSetupError>> first;
    first.start(store->setUp(Provider::codebuddy));
    EXPECT_TRUE(store->isSigningInCodeBuddy());
    EXPECT_TRUE(store->refreshing().contains(Provider::codebuddy));
    EXPECT_EQ(store->statusText(Provider::codebuddy), text("Complete CodeBuddy sign-in in your browser."));
    testing::Running<Expected<void, ProviderSetupError>> joined;
    joined.start(store->setUp(Provider::codebuddy));
    answer.addResult(unexpected(AdditionalUsageFailure(AdditionalUsageError::needsAuth())));
    answer.finish();
    const auto& result = first.wait();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, 2);
    EXPECT_EQ(result.error().description, AdditionalUsageError::needsAuth().message());
    EXPECT_EQ(joined.wait().error().code, 2);
    EXPECT_EQ(sent, 1) << "the second setup waited for the running sign-in";
    EXPECT_FALSE(store->refreshing().contains(Provider::codebuddy));
    EXPECT_EQ(store->visibleMessage(Provider::codebuddy), std::nullopt) << "no grant yet";
    EXPECT_EQ(store->statusText(Provider::codebuddy), AdditionalUsageError::needsAuth().message());
    EXPECT_TRUE(fetch.calls.empty());
}

} // namespace
} // namespace velmora
