#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;
struct VelmoraQAConfiguration;

// The launch settings one start of the providers hands to the provider connection: where the
// Codex and Grok executables are, the app-server port, the bridge and its credential, and the
// three agent folders the connection may use. Compared field by field.
struct RelayLaunchConfiguration {
    static constexpr int kDefaultAppServerPort = 4510;
    static constexpr int kQAAppServerPort = 45193;
    // Where the user may name the Codex executable; without it, "codex" is looked up on PATH.
    static constexpr char kCodexExecutableKey[] = "codexExecutablePath";

    QString codexPath;
    QString grokPath;
    int appServerPort = kDefaultAppServerPort;
    QString bridgeURL;
    QString credential;
    std::optional<QUrl> codexHomeURL;
    std::optional<QUrl> grokHomeURL;
    std::optional<QUrl> claudeHomeURL;

    bool operator==(const RelayLaunchConfiguration&) const = default;

    // Built from the provider defaults of `defaults` (the QA suite under a QA configuration).
    // `executableSearchPath` is the PATH list the Codex executable is looked up in.
    static RelayLaunchConfiguration make(const std::shared_ptr<DefaultsStore>& defaults,
                                         const std::optional<VelmoraQAConfiguration>& qa, const QString& credential,
                                         const std::optional<QUrl>& codexHome, const std::optional<QUrl>& grokHome,
                                         const std::optional<QUrl>& claudeHome, const QString& executableSearchPath);

    // The copy with `credential` when `bridgeURL` is given and it and this configuration's bridge
    // URL name the same relay endpoint, or neither names one; otherwise this configuration.
    RelayLaunchConfiguration withCredential(const QString& credential, const std::optional<QString>& bridgeURL) const;

    // The stored "appServerPort" (a whole number, or decimal text with an optional sign) when it
    // lies in 1024...65535; 45193 under a QA configuration that allows provider setup; else 4510.
    static int resolvedAppServerPort(const DefaultsStore& defaults, const std::optional<VelmoraQAConfiguration>& qa);
    // The stored "bridgeURL" when the key is present (even empty), else the settings file's
    // "bridgeURL", else empty: nothing is built in, and without a bridge relaying stays off.
    static QString storedBridgeURL(const DefaultsStore& defaults, const std::optional<QString>& settingsBridgeURL = {});
    // The stored executable path when it names an executable file, else the first executable
    // "codex" on the search path; empty when there is none.
    static QString codexExecutable(const DefaultsStore& defaults, const QString& executableSearchPath);
    // "bin/grok" in the Grok home when that home is given and something that is not a folder is
    // there; else empty.
    static QString grokExecutable(const std::optional<QUrl>& grokHome);
};

} // namespace velmora
