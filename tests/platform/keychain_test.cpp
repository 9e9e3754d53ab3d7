#include "VelmoraRelay/platform/keychain.h"

#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Empty when the Secret Service can be used here, else the reason to skip. A Secret Service that
// is on the bus but cannot store (a locked keyring and no one to unlock it) counts as absent.
QString secretServiceUnavailableReason()
{
    static const QString reason = [] {
        if (!SecretServiceKeychain::isServiceReachable())
            return QStringLiteral("no Secret Service on the session bus (tools/test.sh runs one under dbus-run-session)");
        SecretServiceKeychain probe(std::chrono::seconds(20));
        const QString service = reverseDomainName(QStringLiteral(".tests.probe"));
        auto saved = probe.save(service, QStringLiteral("probe"), "probe");
        if (!saved)
            return QStringLiteral("the Secret Service cannot store items here: ") + saved.error().message;
        probe.remove(service, QStringLiteral("probe"));
        return QString();
    }();
    return reason;
}

#define VELMORA_SKIP_WITHOUT_SECRET_SERVICE()                                                                          \
    do {                                                                                                               \
        if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())                                      \
            GTEST_SKIP() << why.toStdString();                                                                         \
    } while (0)

struct Backend {
    const char* name;
    std::function<std::shared_ptr<KeychainStore>()> make;
    bool needsSecretService;
};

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
        if (!m_store)
            return;
        for (const QString& account : m_accounts)
            m_store->remove(m_service, account);
    }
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
    auto missing = m_store->load(m_service, user);
    ASSERT_TRUE(missing) << missing.error().message.toStdString();
    EXPECT_FALSE(missing->has_value());

    const QByteArray binary("\x00token\xff\x01\n", 10);
    auto saved = m_store->save(m_service, user, binary);
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    auto loaded = m_store->load(m_service, user);
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    EXPECT_EQ(loaded->value_or("<none>"), binary);

    ASSERT_TRUE(m_store->save(m_service, user, "second"));
    EXPECT_EQ(m_store->load(m_service, user)->value_or("<none>"), "second");

    ASSERT_TRUE(m_store->save(m_service, user, QByteArray()));
    auto empty = m_store->load(m_service, user);
    ASSERT_TRUE(empty) << empty.error().message.toStdString();
    ASSERT_TRUE(empty->has_value()) << "an empty secret is still an item";
    EXPECT_TRUE(empty->value().isEmpty());

    ASSERT_TRUE(m_store->remove(m_service, user));
    EXPECT_FALSE(m_store->load(m_service, user)->has_value());
    EXPECT_TRUE(m_store->remove(m_service, user)) << "removing a missing item succeeds";
}

TEST_P(KeychainContract, ItemsAreKeptApartByServiceAndAccount)
{
    const QString a = account("a");
    const QString b = account("b");
    ASSERT_TRUE(m_store->save(m_service, a, "for a"));
    ASSERT_TRUE(m_store->save(m_service, b, "for b"));
    const QString otherService = m_service + ".other";
    EXPECT_FALSE(m_store->load(otherService, a)->has_value());
    EXPECT_EQ(m_store->load(m_service, a)->value_or(""), "for a");
    EXPECT_EQ(m_store->load(m_service, b)->value_or(""), "for b");
    ASSERT_TRUE(m_store->remove(m_service, a));
    EXPECT_EQ(m_store->load(m_service, b)->value_or(""), "for b");
}

TEST_P(KeychainContract, CallsFromManyThreadsAllComplete)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        const QString name = account(QStringLiteral("thread-%1").arg(t));
        threads.emplace_back([&, name, t] {
            for (int i = 0; i < 3; ++i) {
                const QByteArray secret = QByteArray::number(t * 100 + i);
                if (!m_store->save(m_service, name, secret) || m_store->load(m_service, name)->value_or("") != secret)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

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
        if (!m_service.isEmpty())
            m_store.remove(m_service, QStringLiteral("account"));
    }

    SecretServiceKeychain m_store;
    QString m_service;
};

TEST_F(SecretServiceKeychainTest, DoesNotRunTheCallersEventLoop)
{
    bool queuedEventRan = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { queuedEventRan = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(m_store.save(m_service, "account", "secret"));
    ASSERT_TRUE(m_store.load(m_service, "account"));
    EXPECT_FALSE(queuedEventRan) << "a keychain call must not dispatch the main thread's events";
    QCoreApplication::processEvents();
    EXPECT_TRUE(queuedEventRan);
}

TEST_F(SecretServiceKeychainTest, TheItemIsInTheSecretServiceAndNowhereElse)
{
    testing::TempHome home; // a plaintext fallback would write below HOME or the XDG folders
    ASSERT_TRUE(m_store.save(m_service, "account", "visible-to-secret-tool"));

    const QString secretTool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (!secretTool.isEmpty()) {
        QProcess lookup;
        lookup.start(secretTool, {"search", "--all", "server", m_service, "user", "account"});
        ASSERT_TRUE(lookup.waitForFinished(30000));
        const QString listing = QString::fromUtf8(lookup.readAllStandardOutput() + lookup.readAllStandardError());
        EXPECT_TRUE(listing.contains("server = " + m_service)) << listing.toStdString();
    }

    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList written;
    while (files.hasNext())
        written.append(files.next());
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
}

TEST(KeychainCurrent, CanBeReplacedAndRestored)
{
    auto original = KeychainStore::current();
    EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(original.get()), nullptr);
    EXPECT_EQ(KeychainStore::current(), original);

    auto memory = std::make_shared<InMemoryKeychain>();
    KeychainStore::overrideCurrent(memory);
    EXPECT_EQ(KeychainStore::current(), memory);
    ASSERT_TRUE(KeychainStore::current()->save("svc", "acc", "x"));
    EXPECT_EQ(memory->itemCount(), 1);

    KeychainStore::overrideCurrent(nullptr);
    EXPECT_EQ(KeychainStore::current(), original);
}

TEST(InMemoryKeychain, AnInjectedFailureChangesNothing)
{
    InMemoryKeychain store;
    ASSERT_TRUE(store.save("svc", "acc", "kept"));
    store.setFailure(PlatformError{"keychain locked", 36});
    auto failed = store.save("svc", "acc", "lost");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "keychain locked");
    EXPECT_FALSE(store.load("svc", "acc"));
    EXPECT_FALSE(store.remove("svc", "acc"));
    store.setFailure(std::nullopt);
    EXPECT_EQ(store.load("svc", "acc")->value_or(""), "kept");
}

} // namespace
} // namespace velmora
