#pragma once

// A source of live document snapshots of the cloud document store: the seam between the cloud
// document listener and the way the store is reached. A listener per document path is told each
// time the document's content or update time changes (the first time with whatever the document
// is then, also a missing one) and at most once of a failure, after which it is gone.

#include "VelmoraRelay/relay/velmora_firestore_sync_error.h"

#include "VelmoraRelay/platform/expected.h"

#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <optional>

namespace velmora {

struct VelmoraDocumentFeedSnapshot {
    // The document's fields as plain JSON values (timestamps as seconds since 1970 with the
    // fraction, maps and lists converted element by element), in the stored order; nothing when
    // the document does not exist.
    std::optional<boost::json::object> fields;
    bool isFromCache = false;
};

class VelmoraDocumentFeed {
public:
    using Event = Expected<VelmoraDocumentFeedSnapshot, VelmoraFirestoreSyncError>;
    using Callback = std::function<void(const Event& event)>;

    virtual ~VelmoraDocumentFeed() = default;

    // Starts listening to the document at `path` (below the database's documents, like
    // "velmoraTenants/<tenant>/sync/status"). The callback runs on the main thread, never inside
    // this call. Returns a handle for removeListener.
    virtual int addListener(const QString& path, Callback callback) = 0;
    // Stops the listener; its callback is not called again. An unknown handle is ignored.
    virtual void removeListener(int handle) = 0;
    // Asks for fresh snapshots now (the application became active); a feed that is always live
    // does nothing.
    virtual void refresh() { }
};

} // namespace velmora
