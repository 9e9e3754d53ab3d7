/*
 * Runs one shared set of contract tests against an in-memory and a Secret Service keychain, then
 * tests what is particular to each and how the current store is replaced. Asynchronous calls are
 * started on the main thread and finished by await, which turns the event loop until the result
 * has arrived; blocking calls go through worker threads, because the store refuses them on the
 * main thread. The two fixtures give each test a random service name, so leftovers of another run
 * cannot be mistaken for its own items. Their cleanup must also work after a skipped SetUp.
 */
#include "VelmoraRelay/platform/keychain.h"

#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "support/event_loop_wait.h"
#include "support/keychain_test_support.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QMetaObject>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <QUuid>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Owns the task in its own frame and writes the result through out, which must stay valid until
// the coroutine ends. The optional separates "not finished yet" from a finished call that reports
// an error.
template <class T>
QCoro::Task<void> keepOutcome(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

// Runs the event loop of this (the main) thread until the asynchronous call is done.
template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> outcome;
    // QCoro tasks start at once, so the call is already under way here; the loop below only lets
    // it finish.
    QCoro::Task<void> keeper = keepOutcome(std::move(task), &outcome);
    if (!testing::runEventLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(120)))
        ADD_FAILURE() << "the keychain call never finished";
    // The ASSERT macros return void and cannot be used in a function with a result, so a timeout
    // is recorded above and then handed to the caller as an error. T must therefore be an Expected
    // type.
    if (!outcome)
        return unexpected(PlatformError{"never finished", -1});
    return std::move(*outcome);
}

using testing::onWorker;
using testing::secretServiceUnavailableReason;

// This has to be a macro: GTEST_SKIP returns from the function it is expanded in, and from a
// helper it would leave SetUp running. The do-while makes it one statement, so it can follow an if
// without braces.
#define VELMORA_SKIP_WITHOUT_SECRET_SERVICE()                                                                          \
    do {                                                                                                               \
        if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())                                      \
            GTEST_SKIP() << why.toStdString();                                                                         \
    } while (0)

struct Backend {
    const char* name;
    // A factory rather than a store, so each test gets a fresh object and a skipped backend is not
    // constructed.
    std::function<std::shared_ptr<KeychainStore>()> make;
    bool needsSecretService;
};

// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.name;
}

// The same contract for every backend.
class KeychainContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam().needsSecretService)
            VELMORA_SKIP_WITHOUT_SECRET_SERVICE();
        m_store = GetParam().make();
        m_service = reverseDomainName(QStringLiteral(".tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped, and then no store was made.
        if (!m_store)
            return;
        // Accounts the test has already removed may be listed here too, since removing a missing
        // item succeeds.
        for (const QString& account : m_accounts)
            await(m_store->removeAsync(m_service, account));
    }
    // Registers the name for cleanup before it is used, so the item is removed even if an ASSERT
    // leaves the test early. The list has no lock: call this on the test's own thread only.
    QString account(const QString& name)
    {
        m_accounts.append(name);
        return name;
    }

    std::shared_ptr<KeychainStore> m_store;
    QString m_service;
    QStringList m_accounts;
};

TEST_P(KeychainContract, SavesLoadsReplacesAndRemoves)
{
    const QString user = account("user@example.com");
    auto missing = await(m_store->loadAsync(m_service, user));
    // Two levels are checked: the outer Expected says whether the lookup worked, the inner
    // optional whether there is an item. A missing item is a success with an empty optional.
    ASSERT_TRUE(missing) << missing.error().message.toStdString();
    EXPECT_FALSE(missing->has_value());

    // The explicit length keeps the leading zero byte, at which a plain C string would end. It
    // counts nine written bytes plus the literal's terminating zero, so the secret starts and ends
    // with zero and also holds 0xff, which is not valid UTF-8.
    const QByteArray binary("\x00token\xff\x01\n", 10);
    auto saved = await(m_store->saveAsync(m_service, user, binary));
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    auto loaded = await(m_store->loadAsync(m_service, user));
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    EXPECT_EQ(loaded->value_or("<none>"), binary);

    ASSERT_TRUE(await(m_store->saveAsync(m_service, user, "second")));
    EXPECT_EQ(await(m_store->loadAsync(m_service, user))->value_or("<none>"), "second");

    ASSERT_TRUE(await(m_store->saveAsync(m_service, user, QByteArray())));
    auto empty = await(m_store->loadAsync(m_service, user));
    ASSERT_TRUE(empty) << empty.error().message.toStdString();
    ASSERT_TRUE(empty->has_value()) << "an empty secret is still an item";
    EXPECT_TRUE(empty->value().isEmpty());

    ASSERT_TRUE(await(m_store->removeAsync(m_service, user)));
    EXPECT_FALSE(await(m_store->loadAsync(m_service, user))->has_value());
    EXPECT_TRUE(await(m_store->removeAsync(m_service, user))) << "removing a missing item succeeds";
}

TEST_P(KeychainContract, TheBlockingFormWorksOnAWorkerAndIsRefusedOnTheMainThread)
{
    const QString user = account("blocking");
    EXPECT_TRUE(onWorker([&] { return m_store->save(m_service, user, "from a worker"); }));
    EXPECT_EQ(onWorker([&] { return m_store->load(m_service, user); })->value_or(""), "from a worker");

    // The refused calls use a different secret and a remove, so the load after them would show
    // either one having taken effect.
    auto save = m_store->save(m_service, user, "from the main thread");
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().code, EDEADLK);
    auto load = m_store->load(m_service, user);
    ASSERT_FALSE(load);
    EXPECT_EQ(load.error().code, EDEADLK);
    EXPECT_FALSE(m_store->remove(m_service, user));
    EXPECT_EQ(await(m_store->loadAsync(m_service, user))->value_or(""), "from a worker") << "a refused call changes nothing";

    EXPECT_TRUE(onWorker([&] { return m_store->remove(m_service, user); }));
    EXPECT_FALSE(await(m_store->loadAsync(m_service, user))->has_value());
}

TEST_P(KeychainContract, TheAsynchronousFormResumesOnTheCallersThreadFromItsEventLoop)
{
    const QString user = account("async");
    bool queuedEventRan = false;
    // The queued connection matters: a direct one would run the lambda right here. Posted before
    // the save, the event can run only once this thread's loop turns, which makes the flag a probe
    // for that.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { queuedEventRan = true; }, Qt::QueuedConnection);
    std::optional<Expected<void>> saved;
    bool eventRanBeforeTheOutcome = false;
    QThread* resumedOn = nullptr;
    // The lambda needs a name that outlives the coroutine, because its captures live in the lambda
    // object and not in the coroutine frame.
    auto body = [&]() -> QCoro::Task<void> {
        auto outcome = co_await m_store->saveAsync(m_service, user, "secret");
        eventRanBeforeTheOutcome = queuedEventRan;
        resumedOn = QThread::currentThread();
        saved.emplace(outcome);
    };
    // Runs the body up to its first suspension. Even a backend that could answer immediately must
    // suspend here, or the next check fails.
    QCoro::Task<void> running = body();
    EXPECT_FALSE(saved.has_value()) << "the call returns before its outcome";
    EXPECT_FALSE(queuedEventRan) << "the call does not run the caller's event loop";
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return saved.has_value(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(*saved) << saved->error().message.toStdString();
    EXPECT_TRUE(eventRanBeforeTheOutcome);
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST_P(KeychainContract, ItemsAreKeptApartByServiceAndAccount)
{
    const QString a = account("a");
    const QString b = account("b");
    ASSERT_TRUE(await(m_store->saveAsync(m_service, a, "for a")));
    ASSERT_TRUE(await(m_store->saveAsync(m_service, b, "for b")));
    // Nothing is saved under this service, so it needs no cleanup.
    const QString otherService = m_service + ".other";
    EXPECT_FALSE(await(m_store->loadAsync(otherService, a))->has_value());
    EXPECT_EQ(await(m_store->loadAsync(m_service, a))->value_or(""), "for a");
    EXPECT_EQ(await(m_store->loadAsync(m_service, b))->value_or(""), "for b");
    ASSERT_TRUE(await(m_store->removeAsync(m_service, a)));
    EXPECT_EQ(await(m_store->loadAsync(m_service, b))->value_or(""), "for b");
}

TEST_P(KeychainContract, CallsFromManyThreadsAllComplete)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Taken on the main thread before the worker starts, and captured by value below because
        // both name and t change with the next round.
        const QString name = account(QStringLiteral("thread-%1").arg(t));
        threads.emplace_back([&, name, t] {
            for (int i = 0; i < 3; ++i) {
                // Values differ between threads, for example 200 to 202 for t = 2, so a secret
                // that ended up under another thread's account shows as a mismatch.
                const QByteArray secret = QByteArray::number(t * 100 + i);
                if (!m_store->save(m_service, name, secret) || m_store->load(m_service, name)->value_or("") != secret)
                    ++failures;
            }
        });
    }
    // The main thread blocks here without running its event loop, so the blocking calls have to
    // complete without its help.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// The last argument names the instances, as in
// Backends/KeychainContract.CallsFromManyThreadsAllComplete/InMemory, instead of numbering them.
INSTANTIATE_TEST_SUITE_P(
    Backends, KeychainContract,
    ::testing::Values(Backend{"InMemory", [] { return std::make_shared<InMemoryKeychain>(); }, false},
                      Backend{"SecretService", [] { return std::make_shared<SecretServiceKeychain>(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELMORA_SKIP_WITHOUT_SECRET_SERVICE();
        m_service = reverseDomainName(QStringLiteral(".tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    void TearDown() override
    {
        // The name stays empty when SetUp skipped. Only "account" is removed here; a test that
        // saves under other names has to remove them itself.
        if (!m_service.isEmpty())
            await(m_store.removeAsync(m_service, QStringLiteral("account")));
    }

    SecretServiceKeychain m_store;
    QString m_service;
};

TEST_F(SecretServiceKeychainTest, AnOperationReportedAsTimedOutChangedNothing)
{
    // With no time at all, an operation either starts at once (and is then waited for) or is
    // cancelled before it reaches the Secret Service: what is reported must be what happened.
    SecretServiceKeychain impatient(std::chrono::milliseconds(0));
    // Sized once and never grown, since each coroutine keeps a pointer to its element and a
    // reallocation would leave it dangling.
    std::vector<std::optional<Expected<void>>> saves(6);
    std::vector<QCoro::Task<void>> running;
    for (size_t i = 0; i < saves.size(); ++i) {
        running.push_back(keepOutcome(impatient.saveAsync(m_service, QStringLiteral("account-%1").arg(i), "s"), &saves[i]));
    }
    ASSERT_TRUE(testing::runEventLoopUntil(
        [&] { return std::all_of(saves.begin(), saves.end(), [](const auto& s) { return s.has_value(); }); },
        std::chrono::seconds(120)));
    int cancelled = 0;
    for (size_t i = 0; i < saves.size(); ++i) {
        const QString name = QStringLiteral("account-%1").arg(i);
        // Read through the fixture's store, not the impatient one, whose zero limit could cancel
        // the check itself.
        auto stored = await(m_store.loadAsync(m_service, name));
        ASSERT_TRUE(stored) << stored.error().message.toStdString();
        // An item must exist exactly when its save reported success: a stored item after a timeout
        // fails, and so does a reported success without an item.
        EXPECT_EQ(stored->has_value(), saves[i]->has_value()) << name.toStdString() << ": "
                                                              << (saves[i]->has_value() ? "" : saves[i]->error().message.toStdString());
        if (!saves[i]->has_value()) {
            EXPECT_EQ(saves[i]->error().code, ETIMEDOUT);
            ++cancelled;
        }
        await(m_store.removeAsync(m_service, name));
    }
    EXPECT_TRUE(saves[0]->has_value()) << "the first operation finds the keychain idle and is waited for";
    // How many saves are cancelled depends on timing, so the number is recorded in the test report
    // and not asserted.
    RecordProperty("cancelled", cancelled);
}

TEST_F(SecretServiceKeychainTest, TheItemIsInTheSecretServiceAndNowhereElse)
{
    testing::TempHome home; // a plaintext fallback would write below HOME or the XDG folders
    ASSERT_TRUE(await(m_store.saveAsync(m_service, "account", "visible-to-secret-tool")));

    const QString secretTool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    // Without the tool this part is left out, but the search for written files below still runs.
    if (!secretTool.isEmpty()) {
        QProcess lookup;
        lookup.start(secretTool, {"search", "--all", "server", m_service, "user", "account"});
        ASSERT_TRUE(lookup.waitForFinished(30000));
        // Both streams are joined so the match does not depend on which one the tool uses for
        // attributes.
        const QString listing = QString::fromUtf8(lookup.readAllStandardOutput() + lookup.readAllStandardError());
        EXPECT_TRUE(listing.contains("server = " + m_service)) << listing.toStdString();
    }

    // Without the Hidden flag, dot files and folders such as .config would be passed over, and a
    // file written there would go unnoticed.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList written;
    while (files.hasNext())
        written.append(files.next());
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
}

TEST(KeychainCurrent, CanBeReplacedAndRestored)
{
    // Holding this pointer keeps the first store alive, so the comparison at the end shows that
    // the same instance came back and not a new one.
    auto original = KeychainStore::current();
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(original.get()), nullptr);
    EXPECT_EQ(KeychainStore::current(), original);

    auto memory = std::make_shared<InMemoryKeychain>();
    KeychainStore::overrideCurrent(memory);
    EXPECT_EQ(KeychainStore::current(), memory);
    ASSERT_TRUE(await(KeychainStore::current()->saveAsync("svc", "acc", "x")));
    // The count on the test's own pointer shows that the save through current() reached the
    // replacement.
    EXPECT_EQ(memory->itemCount(), 1);

    KeychainStore::overrideCurrent(nullptr);
    EXPECT_EQ(KeychainStore::current(), original);
}

TEST(InMemoryKeychain, AnInjectedFailureChangesNothing)
{
    InMemoryKeychain store;
    ASSERT_TRUE(await(store.saveAsync("svc", "acc", "kept")));
    // The injected error applies to save, load and remove alike until it is cleared with nullopt.
    // The last load then finds "kept", so neither the failed save nor the failed remove touched
    // the item.
    store.setFailure(PlatformError{"keychain locked", 36});
    auto failed = await(store.saveAsync("svc", "acc", "lost"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "keychain locked");
    EXPECT_FALSE(await(store.loadAsync("svc", "acc")));
    EXPECT_FALSE(await(store.removeAsync("svc", "acc")));
    store.setFailure(std::nullopt);
    EXPECT_EQ(await(store.loadAsync("svc", "acc"))->value_or(""), "kept");
}

} // namespace
} // namespace velmora
