/*
 * Keeps one widget snapshot for each relay scope as JSON in a defaults suite, under a key made of
 * a fixed prefix and the scope's storage identifier. load and store take the scope from the
 * authority first and compare it again after their slower work, giving up when it has changed.
 * scopeCleanup removes the entry under the same key when a scope ends.
 */
#include "VelmoraRelay/relay/velmora_reset_widget_storage.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QtGlobal>

namespace velmora::VelmoraResetWidgetStorage {

namespace {

// The suite to use; none when it cannot be had (fatal under a QA configuration, whose data must
// never land in the normal suite).
std::shared_ptr<DefaultsStore> suite(std::shared_ptr<DefaultsStore> given)
{
    // A suite handed in by the caller wins, and the QA check below does not apply to it.
    if (given)
        return given;
    std::shared_ptr<DefaultsStore> group = DefaultsStore::appGroup();
    if (!group && VelmoraQAConfiguration::isActive())
        qFatal("The application-group defaults suite is unavailable under a QA configuration");
    return group;
}

} // namespace

Snapshot Snapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    // The order follows the struct's members, signal and then credits, because the initialisation
    // is positional.
    return Snapshot{object.required<CodexResetSignalSnapshot>("signal"), object.required<CodexResetCreditsSnapshot>("credits")};
}

boost::json::value Snapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("signal", signal).put("credits", credits);
    return encoder.take();
}

const QString& keyPrefix()
{
    static const QString prefix =
        VelmoraQAConfiguration::defaultsKey(VelmoraQAConfiguration::current(), u"velmora-reset-widget-snapshot-v2.");
    return prefix;
}

QString key(const VelmoraRelayScope& scope) { return keyPrefix() + scope.storageIdentifier(); }

std::optional<Snapshot> load(const VelmoraRelayAuthority& authority, std::shared_ptr<DefaultsStore> defaults)
{
    const std::optional<VelmoraRelayScope> scope = authority.currentScope();
    if (!scope)
        return std::nullopt;
    const std::shared_ptr<DefaultsStore> store = suite(std::move(defaults));
    if (!store)
        return std::nullopt;
    const std::optional<QByteArray> data = store->data(key(*scope));
    if (!data)
        return std::nullopt;
    auto decoded = json::decodeJson<Snapshot>(*data);
    if (!decoded)
        return std::nullopt;
    // The scope may have ended or changed during the read and decoding, so data read for the old
    // scope is not handed out under a new one.
    if (authority.currentScope() != scope)
        return std::nullopt;
    return std::move(*decoded);
}

void store(const Snapshot& snapshot, const VelmoraRelayAuthority& authority, const std::optional<VelmoraRelayScope>& expected,
           std::shared_ptr<DefaultsStore> defaults)
{
    const std::optional<VelmoraRelayScope> scope = authority.currentScope();
    if (!scope)
        return;
    // Lets a caller tie the write to the scope its data came from: if the binding has changed
    // since, the snapshot is dropped and not filed under the new scope.
    if (expected && *expected != *scope)
        return;
    // The error is a placeholder that gives bytes a value outside the try block; a successful
    // encoding replaces it.
    Expected<QByteArray> bytes = unexpected(PlatformError{});
    try {
        bytes = json::encodeJson(snapshot);
    } catch (const std::exception&) {
        return;
    }
    if (!bytes)
        return;
    // Checked again after encoding and before the write, so a scope that ended meanwhile does not
    // get its entry back after the clean-up.
    if (authority.currentScope() != scope)
        return;
    const std::shared_ptr<DefaultsStore> suiteStore = suite(std::move(defaults));
    if (!suiteStore)
        return;
    (void)suiteStore->set(key(*scope), *bytes);
}

std::function<Expected<void>(const VelmoraRelayScope&)> scopeCleanup(std::shared_ptr<DefaultsStore> defaults)
{
    // The suite is looked up at each call, not when the function is made. The captured pointer is
    // copied into the lookup, so the function can be called for several scopes.
    return [defaults](const VelmoraRelayScope& scope) -> Expected<void> {
        const std::shared_ptr<DefaultsStore> store = suite(defaults);
        // Unlike load and store, which give up silently, the clean-up reports the missing suite,
        // so its caller can tell that the entry was not removed.
        if (!store)
            return unexpected(PlatformError{QStringLiteral("The application-group defaults suite is unavailable")});
        return store->remove(key(scope));
    };
}

} // namespace velmora::VelmoraResetWidgetStorage
