#include "VelmoraRelay/platform/keychain.h"

#include "VelmoraRelay/platform/secret_service_keychain.h"

#include <mutex>

namespace velmora {

namespace {

struct CurrentKeychain {
    std::mutex mutex;
    std::shared_ptr<KeychainStore> override;
    std::shared_ptr<KeychainStore> standard;
};

CurrentKeychain& currentKeychain()
{
    static CurrentKeychain* instance = new CurrentKeychain; // lives until the process ends
    return *instance;
}

} // namespace

std::shared_ptr<KeychainStore> KeychainStore::current()
{
    CurrentKeychain& c = currentKeychain();
    std::lock_guard lock(c.mutex);
    if (c.override)
        return c.override;
    if (!c.standard)
        c.standard = std::make_shared<SecretServiceKeychain>();
    return c.standard;
}

void KeychainStore::overrideCurrent(std::shared_ptr<KeychainStore> store)
{
    CurrentKeychain& c = currentKeychain();
    std::lock_guard lock(c.mutex);
    c.override = std::move(store);
}

} // namespace velmora
