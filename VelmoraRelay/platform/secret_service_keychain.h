#pragma once

#include "VelmoraRelay/platform/keychain.h"

#include <chrono>

namespace velmora {

// Keychain items in the desktop's Secret Service (GNOME Keyring, KWallet's secret service, ...)
// through QtKeychain. There is no plaintext fallback: without a Secret Service every call fails.
//
// Every operation becomes a QtKeychain job on one process-wide worker thread with its own event
// loop; the jobs of the process run there one at a time, in the order they were made. The
// asynchronous form never blocks its caller and never runs the caller's event loop inside the
// call. An operation that has not started within the time-out is cancelled: it fails with a
// time-out error and changes nothing. One that has started is always waited for (the Secret
// Service may be waiting for the user to unlock the keyring), so its outcome is the one reported.
//
// A read never asks the user anything: it neither creates a keyring nor unlocks one. No matching
// item is no secret; an item that is only in a locked keyring fails the read (EACCES) and stays
// locked. Only a save may make the Secret Service ask the user (to create or unlock a keyring).
//
// Needs a QCoreApplication; the worker stops when the application object is destroyed, and
// calls after that fail.
class SecretServiceKeychain final : public KeychainStore {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Whether a Secret Service is on the session bus (running or activatable).
    static bool isServiceReachable();

protected:
    void start(KeychainRequest request, Completion done) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace velmora
