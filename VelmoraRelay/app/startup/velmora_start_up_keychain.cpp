/*
 * Puts slow keychain reads on detached threads, so that start-up waits for at most a deadline or
 * not at all. The two blocking entry points go through readWithin, while readStoredSignIn posts
 * its answer back to the application's thread. A read can outlive the call that began it, so each
 * thread owns what it uses: shared pointers, or copies of the storage settings.
 */
#include "VelmoraRelay/app/startup/velmora_start_up_keychain.h"

#include "VelmoraRelay/account/velmora_account_records.h"
#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QCoreApplication>
#include <QPointer>

#include <future>
#include <thread>

namespace velmora {

std::optional<QByteArray> readWithin(std::function<QByteArray()> read, std::chrono::milliseconds timeout)
{
    // The thread shares ownership of the promise, so an answer after the deadline still lands in
    // live memory and is dropped. A future taken from a promise does not block when destroyed,
    // unlike one from std::async, so the time-out really returns.
    auto promise = std::make_shared<std::promise<QByteArray>>();
    std::future<QByteArray> answer = promise->get_future();
    std::thread([promise, read = std::move(read)] { promise->set_value(read()); }).detach();
    if (answer.wait_for(timeout) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

bool VelmoraStartUpKeychain::hasStoredSignIn(std::shared_ptr<KeychainStore> store, std::chrono::milliseconds timeout)
{
    if (!store)
        store = KeychainStore::current();
    const std::optional<QByteArray> token = readWithin(
        [store] { return loadKeychainString(QString::fromLatin1(VelmoraAccountTokenStore::kAccountName), store).toUtf8(); },
        timeout);
    // A time-out and an empty token both give false.
    return token && !token->isEmpty();
}

void VelmoraStartUpKeychain::readStoredSignIn(std::shared_ptr<KeychainStore> store, QObject* context,
                                              std::function<void(bool)> done)
{
    if (!store)
        store = KeychainStore::current();
    std::thread([store, context = QPointer<QObject>(context), done = std::move(done)] {
        const QString token = loadKeychainString(QString::fromLatin1(VelmoraAccountTokenStore::kAccountName), store);
        const bool stored = !token.isEmpty();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // The guard is tested inside the queued call, just before `done` runs, not on the
            // reading thread. Queuing also means `done` never runs inside readStoredSignIn itself.
            QMetaObject::invokeMethod(app, [context, done, stored] {
                if (context)
                    done(stored);
            }, Qt::QueuedConnection);
        }
    }).detach();
}

QByteArray VelmoraStartUpKeychain::worktreeIdentifierKey(const WorktreeIdentifierKeyStorage& storage,
                                                         std::chrono::milliseconds timeout)
{
    // Start-up only reads the keychain; a key it lacks comes from (or goes to) the file.
    WorktreeIdentifierKeyStorage readOnly = storage;
    readOnly.storesInKeychain = false;
    if (std::optional<QByteArray> key = readWithin([readOnly] { return GitTidewardenProbe::loadIdentifierKey(readOnly); },
                                                   timeout))
        return *key;
    // A keychain that refuses at once sends the read to the fallback file.
    WorktreeIdentifierKeyStorage fileOnly = storage;
    auto refusing = std::make_shared<InMemoryKeychain>();
    refusing->setFailure(PlatformError{QStringLiteral("keychain did not answer in time")});
    fileOnly.keychain = refusing;
    return GitTidewardenProbe::loadIdentifierKey(fileOnly);
}

} // namespace velmora
