#pragma once

#include <QString>

namespace velmora {

// Why a feed of the cloud document listener ended. `rejected`, `unavailable` and
// `projectMismatch` are the listener's own failures; `suspended` is the relay access that stopped
// being current, `cancelled` a tear-down, `identity` a failure of the identity client passed on
// as it came.
struct VelmoraFirestoreSyncError {
    enum class Kind { rejected, unavailable, projectMismatch, suspended, cancelled, identity };

    Kind kind = Kind::unavailable;
    // The HTTP-style status of `rejected`.
    int status = 0;
    // The identity client's own description for `identity` (it never holds a token).
    QString message;

    static VelmoraFirestoreSyncError rejected(int status) { return {Kind::rejected, status, {}}; }
    static VelmoraFirestoreSyncError unavailable() { return {Kind::unavailable, 0, {}}; }
    static VelmoraFirestoreSyncError projectMismatch() { return {Kind::projectMismatch, 0, {}}; }
    static VelmoraFirestoreSyncError suspended() { return {Kind::suspended, 0, {}}; }
    static VelmoraFirestoreSyncError cancelled() { return {Kind::cancelled, 0, {}}; }
    static VelmoraFirestoreSyncError identity(QString message) { return {Kind::identity, 0, std::move(message)}; }

    bool operator==(const VelmoraFirestoreSyncError&) const = default;

    // A rejection of the signed-in identity (401, 403 or 410): the relay scope must go.
    bool rejectsIdentity() const;
    // The message in the application language: "Couldn’t connect to cloud sync (HTTP 401). Try
    // again.", "Cloud sync is unavailable. Try connecting again.", "Cloud sync configuration does
    // not match this app.", the relay access's own text for `suspended`, "The request was cancelled." for
    // `cancelled`, the identity client's text for `identity`.
    QString localizedDescription() const;
};

} // namespace velmora
