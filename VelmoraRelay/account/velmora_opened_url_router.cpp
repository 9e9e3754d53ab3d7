#include "VelmoraRelay/account/velmora_opened_url_router.h"

#include <vector>

namespace velmora {

VelmoraOpenedURLRouter& VelmoraOpenedURLRouter::shared()
{
    static VelmoraOpenedURLRouter router;
    return router;
}

int VelmoraOpenedURLRouter::addHandler(Handler handler)
{
    const int id = m_next++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void VelmoraOpenedURLRouter::removeHandler(int id) { m_handlers.erase(id); }

bool VelmoraOpenedURLRouter::deliver(const QUrl& url)
{
    // A handler that takes the URL may end its sign-in and remove itself (or another) at once.
    std::vector<int> ids;
    for (const auto& entry : m_handlers)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto found = m_handlers.find(id);
        if (found == m_handlers.end())
            continue;
        const Handler handler = found->second;
        if (handler(url))
            return true;
    }
    return false;
}

} // namespace velmora
