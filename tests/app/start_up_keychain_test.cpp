#include "VelmoraRelay/app/startup/velmora_start_up_keychain.h"

#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include "support/event_loop_wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// A keychain that never answers, as a locked Secret Service waiting for the user does; it answers
// with a failure only when the test ends.
class SilentKeychain final : public KeychainStore {
public:
    ~SilentKeychain() override { release(); }
    void release()
    {
        std::vector<Completion> pending;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_pending);
        }
        for (Completion& done : pending)
            done(unexpected(PlatformError{QStringLiteral("released")}));
    }
    int started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

protected:
    void start(KeychainRequest, Completion done) override
    {
        std::lock_guard lock(m_mutex);
        ++m_started;
        m_pending.push_back(std::move(done));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Completion> m_pending;
    int m_started = 0;
};

// Blocking keychain calls refuse the main thread: they run on a thread of their own.
template <class F>
auto onWorker(F f)
{
    return std::async(std::launch::async, std::move(f)).get();
}

} // namespace

TEST(StartUpKeychain, AReadThatDoesNotAnswerInTimeFindsNothing)
{
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    EXPECT_EQ(readWithin([opened] {
                  opened.wait();
                  return QByteArrayLiteral("late");
              },
                         1ms),
              std::nullopt);
    gate.set_value();
    EXPECT_EQ(readWithin([] { return QByteArrayLiteral("now"); }, 60s), QByteArrayLiteral("now"));
}

TEST(StartUpKeychain, StoredSignInIsANonEmptyRefreshToken)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    EXPECT_FALSE(VelmoraStartUpKeychain::hasStoredSignIn(keychain, 60s));
    const QString service = relayKeychainStringService(std::nullopt);
    const QString account = QStringLiteral("firebase-refresh-token-v1");
    ASSERT_TRUE(onWorker([&] { return keychain->save(service, account, QByteArray()); }));
    EXPECT_FALSE(VelmoraStartUpKeychain::hasStoredSignIn(keychain, 60s)) << "an empty token is no sign-in";
    ASSERT_TRUE(onWorker([&] { return keychain->save(service, account, QByteArrayLiteral("refresh-token")); }));
    EXPECT_TRUE(VelmoraStartUpKeychain::hasStoredSignIn(keychain, 60s));
    keychain->setFailure(PlatformError{QStringLiteral("locked")});
    EXPECT_FALSE(VelmoraStartUpKeychain::hasStoredSignIn(keychain, 60s)) << "a failing keychain is no sign-in";
}

TEST(StartUpKeychain, ASilentKeychainMeansNoStoredSignIn)
{
    auto keychain = std::make_shared<SilentKeychain>();
    EXPECT_FALSE(VelmoraStartUpKeychain::hasStoredSignIn(keychain, 50ms));
    keychain->release();
}

TEST(StartUpKeychain, WorktreeKeyComesFromTheFileWhenTheKeychainIsSilent)
{
    QTemporaryDir dir;
    auto keychain = std::make_shared<SilentKeychain>();
    WorktreeIdentifierKeyStorage storage;
    storage.keychain = keychain;
    storage.service = QStringLiteral("app.velmora.relay.worktrees");
    storage.account = QStringLiteral("tidewardenWorktreeIdentifierKeyV1");
    storage.fallbackFile = dir.filePath(QStringLiteral("key"));

    const QByteArray key = VelmoraStartUpKeychain::worktreeIdentifierKey(storage, 50ms);
    EXPECT_EQ(key.size(), GitTidewardenProbe::identifierKeyBytes);
    QFile file(storage.fallbackFile);
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // The next start reads the same key from the file.
    EXPECT_EQ(VelmoraStartUpKeychain::worktreeIdentifierKey(storage, 50ms), key);
    keychain->release();

    // An answering keychain that holds a key keeps it, and the file is not used.
    auto answering = std::make_shared<InMemoryKeychain>();
    const QByteArray held(GitTidewardenProbe::identifierKeyBytes, 'k');
    ASSERT_TRUE(onWorker([&] { return answering->save(storage.service, storage.account, held); }));
    storage.keychain = answering;
    storage.fallbackFile = dir.filePath(QStringLiteral("unused"));
    EXPECT_EQ(VelmoraStartUpKeychain::worktreeIdentifierKey(storage, 60s), held);
    EXPECT_FALSE(QFile::exists(storage.fallbackFile));
}

TEST(StartUpKeychain, StartUpNeverWritesTheKeychain)
{
    // A save can make the Secret Service ask the user to create a keyring: on a desktop without one
    // every start would ask. A keychain without the key gets none; the key lives in the file.
    QTemporaryDir dir;
    auto answering = std::make_shared<InMemoryKeychain>();
    WorktreeIdentifierKeyStorage storage;
    storage.keychain = answering;
    storage.service = QStringLiteral("app.velmora.relay.worktrees");
    storage.account = QStringLiteral("tidewardenWorktreeIdentifierKeyV1");
    storage.fallbackFile = dir.filePath(QStringLiteral("key"));

    const QByteArray key = VelmoraStartUpKeychain::worktreeIdentifierKey(storage, 60s);
    EXPECT_EQ(key.size(), GitTidewardenProbe::identifierKeyBytes);
    EXPECT_EQ(onWorker([&] { return answering->load(storage.service, storage.account); }).value(), std::nullopt);
    EXPECT_TRUE(QFile::exists(storage.fallbackFile));
    EXPECT_EQ(VelmoraStartUpKeychain::worktreeIdentifierKey(storage, 60s), key) << "the next start reads the same key";
}

TEST(StartUpKeychain, TheStoredSignInIsReadWithoutWaiting)
{
    // A keychain that waits for the user: the call returns while the keychain has not answered
    // (it answers only when released below), and the answer comes later.
    auto silent = std::make_shared<SilentKeychain>();
    std::optional<bool> answer;
    {
        QObject context;
        VelmoraStartUpKeychain::readStoredSignIn(silent, &context, [&](bool stored) { answer = stored; });
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return silent->started() == 1; }));
        EXPECT_FALSE(answer.has_value());
        silent->release();
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, false) << "no answer is no stored sign-in";
    }

    // A stored token is a stored sign-in; an answer for a context that is gone is dropped.
    auto keychain = std::make_shared<InMemoryKeychain>();
    ASSERT_TRUE(onWorker([&] {
        return keychain->save(relayKeychainStringService(std::nullopt), QStringLiteral("firebase-refresh-token-v1"),
                              QByteArrayLiteral("refresh-token"));
    }));
    answer.reset();
    {
        QObject context;
        VelmoraStartUpKeychain::readStoredSignIn(keychain, &context, [&](bool stored) { answer = stored; });
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, true);
    }
    answer.reset();
    auto gone = std::make_unique<QObject>();
    VelmoraStartUpKeychain::readStoredSignIn(keychain, gone.get(), [&](bool stored) { answer = stored; });
    gone.reset();
    velmora::testing::runEventLoopFor(300ms);
    EXPECT_FALSE(answer.has_value());
}
