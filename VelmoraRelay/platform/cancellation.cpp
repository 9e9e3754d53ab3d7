#include "VelmoraRelay/platform/cancellation.h"

namespace velmora {

void Cancellation::cancel()
{
    std::map<int, std::function<void()>> handlers;
    {
        std::lock_guard guard(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        handlers.swap(m_handlers);
    }
    for (auto& [id, handler] : handlers)
        handler();
}

bool Cancellation::isCancelled() const
{
    std::lock_guard guard(m_mutex);
    return m_cancelled;
}

int Cancellation::onCancel(std::function<void()> handler)
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_cancelled) {
            const int id = m_next++;
            m_handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

void Cancellation::removeHandler(int id)
{
    std::lock_guard guard(m_mutex);
    m_handlers.erase(id);
}

} // namespace velmora
