#pragma once

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_account_error.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

// An isolated QA fixture run: every persisted name moves into `namespace_`, only one account may
// sign in, and provider configuration must come from the fixture folder unless setup is allowed.
//
// No launch argument, environment variable, defaults key or file supplies one: the process-wide
// current configuration is absent, and every question below answers for the case without QA.
// The questions that take a configuration explicitly give the answers of a present one.
struct VelmoraQAConfiguration {
    QString namespace_;
    QString expectedAccountHash;
    QUrl endpoint;
    QUrl fixtureRoot;
    quint16 hookPort = 0;
    bool allowsProviderSetup = false;

    bool operator==(const VelmoraQAConfiguration&) const = default;

    // SHA-256 of the UTF-8 account identifier in lower-case hexadecimal equals the expected hash.
    bool approves(const QString& accountID) const;
    // The URL is a file URL whose standardized path, links resolved, is the fixture root or below it.
    bool containsInFixtureRoot(const QUrl& url) const;

    // The process-wide current configuration: computed once, never changes (always absent).
    static const std::optional<VelmoraQAConfiguration>& current();

    static bool isActive();
    static bool disablesPersonalProviders();
    static std::shared_ptr<DefaultsStore> providerDefaults(std::shared_ptr<DefaultsStore> store);
    static Expected<void, VelmoraAccountError> validateProviderLocation(const QUrl& url);
    static QString hookNamespace();
    static QUrl isolatedDirectory(const QUrl& base);

    // The same questions asked of a given (possibly absent) configuration.
    static bool disablesPersonalProviders(const std::optional<VelmoraQAConfiguration>& config);
    static std::shared_ptr<DefaultsStore> providerDefaults(const std::optional<VelmoraQAConfiguration>& config,
                                                           std::shared_ptr<DefaultsStore> store);
    static QString providerDefaultsSuiteName(const VelmoraQAConfiguration& config);
    static Expected<void, VelmoraAccountError> validateProviderLocation(
        const std::optional<VelmoraQAConfiguration>& config, const QUrl& url);
    static QString hookNamespace(const std::optional<VelmoraQAConfiguration>& config);
    static QUrl isolatedDirectory(const std::optional<VelmoraQAConfiguration>& config, const QUrl& base);
    // A stored setting's key: the key itself, or under a QA configuration "qa.<namespace>.<key>",
    // so that a QA run never reads or writes the user's own settings.
    static QString defaultsKey(const std::optional<VelmoraQAConfiguration>& config, QStringView key);
};

} // namespace velmora
