#pragma once

// The cloud settings of this computer: which identity service, document store, project and bridge
// the account and relay clients talk to. Nothing of them is built in: they come from
// "$XDG_CONFIG_HOME/velmora/cloud.json" (keys below, every one optional), the bridge URL also from
// the defaults key "bridgeURL", and the identity service's emulator variables point the clients at
// local emulators over plain http:
//
//   "apiKey"                 the identity service's web API key
//   "projectID"              the cloud project identifier
//   "authDomain"             the project's authentication domain (federated sign-in's handler)
//   "bridgeURL"              the bridge service's base URL (https)
//   "identityEndpoint"       the identity service's REST endpoint (https)
//   "tokenEndpoint"          the token service's REST endpoint (https)
//   "documentStoreEndpoint"  the document store's REST endpoint (https)
//
// FIREBASE_AUTH_EMULATOR_HOST ("127.0.0.1:9099") replaces the identity and token endpoints with
// the emulator's, FIRESTORE_EMULATOR_HOST the document store's; both only on a loopback host.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora {

struct VelmoraCloudSettings {
    std::optional<QString> apiKey;
    std::optional<QString> projectID;
    std::optional<QString> authDomain;
    std::optional<QString> bridgeURL;
    std::optional<QUrl> identityEndpoint;
    std::optional<QUrl> tokenEndpoint;
    std::optional<QUrl> documentStoreEndpoint;
    // Set when the identity or document store endpoints are a local emulator's (plain http on loopback).
    bool usesIdentityEmulator = false;
    bool usesDocumentStoreEmulator = false;
    // Why the file was not taken (unreadable, not a JSON object, a key of the wrong type); empty
    // when it was, or when there is none.
    QString problem;

    bool operator==(const VelmoraCloudSettings&) const = default;

    using Environment = std::function<std::optional<QString>(const char* name)>;

    // "<configHome>/velmora/cloud.json".
    static QString standardPath();
    // The file's settings; none when it is missing. A broken file gives no settings at all and
    // says why in `problem`: half a configuration is never used.
    static VelmoraCloudSettings read(const QString& path);
    // The file at the standard path with the emulator variables of `environment` (by default the
    // process's) applied.
    static VelmoraCloudSettings standard(const Environment& environment = {});
    // The settings with the emulator variables applied.
    VelmoraCloudSettings withEmulators(const Environment& environment) const;
};

} // namespace velmora
