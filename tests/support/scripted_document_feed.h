#pragma once

// A cloud document feed whose snapshots and failures the test hands out. Header only: the tests
// that use it link the relay library.

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/relay/velmora_document_feed.h"
#include "VelmoraRelay/relay/velmora_firestore_sync_error.h"

#include <map>
#include <optional>
#include <utility>

namespace velmora::testing {

// A feed whose snapshots and failures the test hands out; callbacks run only when it says so.
class ScriptedDocumentFeed final : public VelmoraDocumentFeed {
public:
    int addListener(const QString& path, Callback callback) override
    {
        ++subscriptions;
        m_listeners[m_next] = {path, std::move(callback)};
        return m_next++;
    }
    void removeListener(int handle) override { m_listeners.erase(handle); }

    int listenerCount() const { return int(m_listeners.size()); }
    bool listens(const QString& path) const
    {
        for (const auto& [handle, listener] : m_listeners)
            if (listener.first == path)
                return true;
        return false;
    }
    // A snapshot of the document at `path`: its plain JSON fields, or none for a missing document.
    void send(const QString& path, std::optional<QByteArray> fields, bool fromCache = false)
    {
        VelmoraDocumentFeedSnapshot snapshot;
        if (fields)
            snapshot.fields = json::parse(*fields)->as_object();
        snapshot.isFromCache = fromCache;
        deliver(path, Event(snapshot));
    }
    void fail(const QString& path, VelmoraFirestoreSyncError error) { deliver(path, Event(unexpected(error))); }

    int subscriptions = 0;

private:
    void deliver(const QString& path, const Event& event)
    {
        const auto listeners = m_listeners;
        for (const auto& [handle, listener] : listeners)
            if (listener.first == path && m_listeners.contains(handle))
                listener.second(event);
    }

    std::map<int, std::pair<QString, Callback>> m_listeners;
    int m_next = 1;
};

} // namespace velmora::testing
