#include "VelmoraRelay/platform/in_memory_keychain.h"

namespace velmora {

Expected<std::optional<QByteArray>> InMemoryKeychain::load(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return unexpected(*m_failure);
    const auto found = m_items.find({service, account});
    if (found == m_items.end())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(found->second);
}

Expected<void> InMemoryKeychain::save(const QString& service, const QString& account, const QByteArray& secret)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return unexpected(*m_failure);
    m_items[{service, account}] = secret;
    return {};
}

Expected<void> InMemoryKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return unexpected(*m_failure);
    m_items.erase({service, account});
    return {};
}

void InMemoryKeychain::setFailure(std::optional<PlatformError> failure)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(failure);
}

qsizetype InMemoryKeychain::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<qsizetype>(m_items.size());
}

} // namespace velmora
