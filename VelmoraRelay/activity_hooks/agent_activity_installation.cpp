/*
 * Builds installation records and converts them to and from JSON. A new record gets a random id,
 * and its configuration kind and token reference are derived from the integration and that id.
 * Decoding instead takes the stored kind, version and reference as they are and checks types and
 * Base64 only, so whether these agree with each other is left to the ledger's validation. The
 * disposition travels as text through the rawValue and fromRawValue pair.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_installation.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <boost/json/value.hpp>

namespace velmora {

QString rawValue(AgentActivityInstallation::Disposition disposition)
{
    // There is no default label, so compilers can warn when an enumerator has no case here.
    switch (disposition) {
    case AgentActivityInstallation::Disposition::active:
        return QStringLiteral("active");
    case AgentActivityInstallation::Disposition::prepared:
        return QStringLiteral("prepared");
    case AgentActivityInstallation::Disposition::cleanupPending:
        return QStringLiteral("cleanupPending");
    }
    return {};
}

// The unused tag argument selects the overload by enum type, since the text alone could not say
// which enum is wanted.
std::optional<AgentActivityInstallation::Disposition> fromRawValue(
    std::type_identity<AgentActivityInstallation::Disposition>, QStringView text)
{
    using Disposition = AgentActivityInstallation::Disposition;
    // Candidates are compared with rawValue's output, so the spellings exist once. A new
    // enumerator must join this list as well, or records holding it would be written but not read
    // back.
    for (Disposition d : {Disposition::active, Disposition::prepared, Disposition::cleanupPending}) {
        if (text == rawValue(d))
            return d;
    }
    return std::nullopt;
}

QString AgentActivityInstallation::tokenReferenceFor(const QString& id)
{
    return QLatin1String(kTokenReferencePrefix) + id;
}

AgentActivityInstallation AgentActivityInstallation::make(AgentActivityIntegration integration, QByteArray bookmark,
                                                          Disposition disposition)
{
    AgentActivityInstallation installation;
    installation.id = randomUuidText();
    installation.integration = integration;
    installation.bookmark = std::move(bookmark);
    installation.configurationKind = agent_activity_integration::configurationKind(integration);
    installation.ownedEntryFormatVersion = kOwnedEntryFormatVersion;
    // Needs the id assigned above, because the reference is the prefix plus that id.
    installation.tokenReference = tokenReferenceFor(installation.id);
    installation.disposition = disposition;
    return installation;
}

AgentActivityInstallation AgentActivityInstallation::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    AgentActivityInstallation installation;
    installation.id = o.required<QString>("id");
    installation.integration = o.required<AgentActivityIntegration>("integration");
    const QString bookmarkText = o.required<QString>("bookmark");
    const std::optional<QByteArray> bookmark = base64DecodeStrict(QStringView(bookmarkText));
    // The dereference below relies on failCorrupted not returning.
    if (!bookmark)
        o.failCorrupted("bookmark", QStringLiteral("Encountered Data is not valid Base64."));
    installation.bookmark = *bookmark;
    installation.configurationKind = o.required<AgentActivityConfigurationKind>("configurationKind");
    installation.ownedEntryFormatVersion = o.required<std::int64_t>("ownedEntryFormatVersion");
    installation.tokenReference = o.required<QString>("tokenReference");
    installation.disposition = o.required<Disposition>("disposition");
    installation.createdConfigurationFile = o.optional<bool>("createdConfigurationFile").value_or(false);
    return installation;
}

boost::json::value AgentActivityInstallation::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder o(userInfo);
    o.put("id", id);
    o.put("integration", integration);
    // Base64 text is pure ASCII, so the Latin-1 conversion loses nothing.
    o.put("bookmark", QString::fromLatin1(base64Encode(bookmark)));
    o.put("configurationKind", configurationKind);
    o.put("ownedEntryFormatVersion", ownedEntryFormatVersion);
    o.put("tokenReference", tokenReference);
    o.put("disposition", disposition);
    if (createdConfigurationFile)
        o.put("createdConfigurationFile", true);
    return o.take();
}

} // namespace velmora
