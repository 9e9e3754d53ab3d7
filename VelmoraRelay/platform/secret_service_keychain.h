#pragma once

#include "VelmoraRelay/platform/keychain.h"

#include <chrono>

namespace velmora {

// Keychain items in the desktop's Secret Service (GNOME Keyring, KWallet's secret service, ...)
// through QtKeychain. There is no plaintext fallback: without a Secret Service every call fails.
//
// Each call hands its QtKeychain job to one process-wide worker thread with its own event loop
// and waits for the result, so a call from the main thread blocks it for the duration of the
// call but never re-enters the main event loop. A call that gets no answer within the timeout
// fails (the Secret Service may be waiting for the user to unlock the keyring).
//
// Needs a QCoreApplication; the worker stops when the application object is destroyed, and
// calls after that fail.
class SecretServiceKeychain final : public KeychainStore {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    Expected<std::optional<QByteArray>> load(const QString& service, const QString& account) override;
    Expected<void> save(const QString& service, const QString& account, const QByteArray& secret) override;
    Expected<void> remove(const QString& service, const QString& account) override;

    // Whether a Secret Service is on the session bus (running or activatable).
    static bool isServiceReachable();

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace velmora
