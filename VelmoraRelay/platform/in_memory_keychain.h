#pragma once

#include "VelmoraRelay/platform/keychain.h"

#include <map>
#include <mutex>
#include <utility>

namespace velmora {

// A keychain that lives in memory, for tests and the test host. Thread-safe.
class InMemoryKeychain final : public KeychainStore {
public:
    Expected<std::optional<QByteArray>> load(const QString& service, const QString& account) override;
    Expected<void> save(const QString& service, const QString& account, const QByteArray& secret) override;
    Expected<void> remove(const QString& service, const QString& account) override;

    // While set, every call fails with this error and changes nothing (to test error paths).
    void setFailure(std::optional<PlatformError> failure);
    qsizetype itemCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<QString, QString>, QByteArray> m_items;
    std::optional<PlatformError> m_failure;
};

} // namespace velmora
