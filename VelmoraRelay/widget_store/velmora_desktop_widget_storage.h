#pragma once

// The files through which the application hands its content state to the widget extension.
//
// Both processes share only the app-group container. The application is the only writer: it makes
// a display scope current for one relay authorization, publishes each content state as that
// scope's cache file and denies the scope when the binding ends. The widget extension reads the
// state of the current, undenied scope, or nothing. Every sequence of reads and writes runs inside
// `transaction`, an exclusive non-blocking flock on "transaction.lock", so neither process sees
// the other's half-finished sequence and whoever comes second fails at once.
//
// Layout under the root (the container, or <container>/qa/<namespace> under a QA configuration):
//   desktop-widget-display-v1/current-scope.json          the current DisplayScope
//   desktop-widget-display-v1/cache/<cacheID>.json         {"version":1,"scope":..,"state":..}
//   desktop-widget-display-v1/denied-authorizations.json   array of upper-case UUID texts
//   desktop-widget-display-v1/transaction.lock             empty, 0600
// Folders are made 0700 and files 0600; every file is replaced atomically and read back.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <iosfwd>
#include <optional>

class QDebug;

namespace velmora {

struct VelmoraQAConfiguration;

// Why a store operation failed. The first three are the store's own verdicts; `lock` is a
// transaction that could not take the lock file (held by anyone, or not openable); `decoding` and
// `fileSystem` pass on the reader's or the system's failure with its text. No case carries a
// user-facing text: callers show their own.
struct VelmoraDesktopWidgetStorageError {
    enum class Kind { invalidScope, storage, superseded, lock, decoding, fileSystem };
    Kind kind = Kind::storage;
    QString detail;

    static VelmoraDesktopWidgetStorageError of(Kind kind, QString detail = {}) { return {kind, std::move(detail)}; }
    bool operator==(const VelmoraDesktopWidgetStorageError& other) const { return kind == other.kind; }
};

template <class T>
using DesktopWidgetResult = Expected<T, VelmoraDesktopWidgetStorageError>;

// What a display scope is made from: the parts of a relay scope the store looks at. The relay
// library fills it from its scope; the store itself knows nothing of the relay.
struct VelmoraDisplayScopeSource {
    struct Binding {
        bool isPublisher = false;
        QString ownerAccountID;
        QString relayTenantID;
        QString endpointID;
    };
    QString accountID;
    QString tenantID;
    QString endpoint;
    // The relay scope's 64-digit storage identifier.
    QString storageIdentifier;
    QUuid authorizationID;
    std::optional<Binding> binding;
};

class VelmoraDesktopWidgetStorage {
public:
    using Error = VelmoraDesktopWidgetStorageError;
    using Predicate = std::function<bool()>;

    // The display of one relay authorization. Prints "DesktopWidgetDisplayScope(<redacted>)".
    struct DisplayScope {
        int version = 1;
        QString cacheID;
        QUuid authorizationID;

        bool operator==(const DisplayScope&) const = default;

        // Version 1, the cache identifier SHA-256 of the compact JSON array
        // ["velmora-desktop-widget-display-v1", storage identifier, lower-case authorization
        // UUID], and the scope's authorization. invalidScope unless the scope carries a publisher
        // binding of its own account, tenant and endpoint.
        static DesktopWidgetResult<DisplayScope> make(const VelmoraDisplayScopeSource& source);
        // The display of this computer alone, while no relay is bound: version 1, the cache
        // identifier SHA-256 of the compact JSON array ["velmora-desktop-widget-display-v1",
        // "this-computer", lower-case authorization UUID], and the authorization given.
        static DisplayScope local(const QUuid& authorizationID);
        // Version 1 and a cache identifier of 64 lower-case hex digits; invalidScope otherwise.
        DesktopWidgetResult<void> validate() const;

        // "version", "cacheID", "authorizationID" (upper-case canonical UUID); all required.
        static DisplayScope fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    // What the widget extension draws.
    struct DisplaySnapshot {
        VelmoraContentState state;
    };

    // The file functions the operations run on; the factory fills them, tests may replace any.
    struct Storage {
        std::function<DesktopWidgetResult<std::optional<QByteArray>>()> loadRecord;
        // Absent bytes remove the record.
        std::function<DesktopWidgetResult<void>(const std::optional<QByteArray>&)> saveRecord;
        std::function<DesktopWidgetResult<std::optional<QByteArray>>(const QString& cacheID)> loadCache;
        std::function<DesktopWidgetResult<void>(const QString& cacheID, const QByteArray&)> saveCache;
        std::function<DesktopWidgetResult<void>(const QString& cacheID)> removeCache;
        std::function<DesktopWidgetResult<QSet<QUuid>>()> loadDenials;
        std::function<DesktopWidgetResult<void>(const QSet<QUuid>&)> saveDenials;
        // Runs the body under the lock; `lock` at once (body not run) when the lock is unavailable.
        std::function<DesktopWidgetResult<void>(const std::function<DesktopWidgetResult<void>()>&)> transaction;
    };

    Storage storage;

    // The store of the app-group container (AppPaths), or none when there is no container path.
    // Creates no folder and no file.
    static std::optional<VelmoraDesktopWidgetStorage> appGroup(const std::optional<VelmoraQAConfiguration>& qa);
    // The store under a given container folder (absolute; none otherwise).
    static std::optional<VelmoraDesktopWidgetStorage> inContainer(const QString& container,
                                                                  const std::optional<VelmoraQAConfiguration>& qa);
    // The store's folder, "desktop-widget-display-v1" under the root.
    static QString storeFolder(const QString& container, const std::optional<VelmoraQAConfiguration>& qa);

    // The operations below take no lock: run each inside `storage.transaction`.

    // The validated current display scope, or none.
    DesktopWidgetResult<std::optional<DisplayScope>> currentScope() const;
    // Makes the scope current. The scope current before keeps its cache and authorization.
    DesktopWidgetResult<void> activate(const DisplayScope& scope, const Predicate& isCurrent) const;
    // Writes the state (reply previews included) as the scope's cache file and reads it back.
    DesktopWidgetResult<void> publish(const VelmoraContentState& state, const DisplayScope& scope,
                                      const Predicate& isCurrent) const;
    // Denies the scope's authorization for good, removes its cache and, when it is current, the record.
    DesktopWidgetResult<void> deny(const DisplayScope& scope) const;
    // Denies whatever scope is current; the revoked scope, or none when there was none.
    DesktopWidgetResult<std::optional<DisplayScope>> revokeCurrent() const;

    // The widget extension's read: the state of the current, undenied scope, or none. Takes the
    // lock itself.
    DesktopWidgetResult<std::optional<DisplaySnapshot>> readDisplaySnapshot() const;

    // True for exactly 64 characters of "0"-"9" and "a"-"f".
    static bool isValidCacheID(QStringView cacheID);
};

QDebug operator<<(QDebug debug, const VelmoraDesktopWidgetStorage::DisplayScope& scope);
std::ostream& operator<<(std::ostream& stream, const VelmoraDesktopWidgetStorage::DisplayScope& scope);

} // namespace velmora
