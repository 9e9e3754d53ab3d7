#pragma once

// The keychain reads start-up makes before the event loop runs. The Secret Service may be locked
// (and wait for the user to unlock it) or absent (and take the bus's time-out to say so), so each
// read runs on a thread of its own and is waited for at most a deadline; a read that has not
// answered by then counts as having found nothing, and its thread finishes on its own later.

#include <QByteArray>

class QObject;

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class KeychainStore;
struct WorktreeIdentifierKeyStorage;

// Runs `read` on a detached thread and gives its result when it came within `timeout`.
std::optional<QByteArray> readWithin(std::function<QByteArray()> read, std::chrono::milliseconds timeout);

struct VelmoraStartUpKeychain {
    static constexpr std::chrono::milliseconds kTimeout{4'000};

    // Whether the keychain holds a non-empty refresh token of the account session ("stored
    // sign-in"); no answer within the time-out is no stored sign-in. `store` null: the process's.
    static bool hasStoredSignIn(std::shared_ptr<KeychainStore> store, std::chrono::milliseconds timeout = kTimeout);

    // The same read without waiting for it: `done` runs on the application's thread with the
    // answer, unless `context` is gone by then. The window never waits for the keychain.
    static void readStoredSignIn(std::shared_ptr<KeychainStore> store, QObject* context, std::function<void(bool)> done);

    // The worktree identifier key. When the keychain does not answer in time, the key comes from
    // the owner-only fallback file alone.
    static QByteArray worktreeIdentifierKey(const WorktreeIdentifierKeyStorage& storage,
                                            std::chrono::milliseconds timeout = kTimeout);
};

} // namespace velmora
