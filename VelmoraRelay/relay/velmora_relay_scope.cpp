#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include "VelmoraRelay/platform/device_context_digest.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <QDebug>
#include <QUrl>

#include <ostream>

namespace velmora {

QString VelmoraRelayScope::storageIdentifier() const
{
    QStringList parts;
    if (deviceBinding) {
        parts = {QStringLiteral("relay-local-v2"),
                 accountID,
                 tenantID,
                 endpoint,
                 deviceBinding->sessionID,
                 QString::number(deviceBinding->generation),
                 deviceBinding->memberID,
                 QString::number(deviceBinding->memberGeneration)};
    } else {
        parts = {QStringLiteral("relay-local-v1"), accountID, tenantID, endpoint};
    }
    return sha256Hex(credentialContextJSON(parts));
}

std::optional<QString> VelmoraRelayScope::normalizedEndpoint(QStringView endpoint)
{
    const QString text = endpoint.trimmed().toString();
    // The scheme is compared as written: QUrl would fold its case.
    if (!text.startsWith(QLatin1String("https://")))
        return std::nullopt;
    // A user part, even an empty one ("https://@host"), refuses; QUrl drops an empty one.
    const qsizetype authorityEnd = [&] {
        qsizetype end = text.size();
        for (const QChar stop : {u'/', u'?', u'#'}) {
            const qsizetype at = text.indexOf(stop, 8);
            if (at >= 0 && at < end)
                end = at;
        }
        return end;
    }();
    if (text.mid(8, authorityEnd - 8).contains(u'@'))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString result = QStringLiteral("https://") + host;
    const int port = url.port(-1);
    if (port >= 0 && port != 443)
        result += u':' + QString::number(port);
    QString path = url.path(QUrl::FullyEncoded);
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path[begin] == u'/')
        ++begin;
    while (end > begin && path[end - 1] == u'/')
        --end;
    if (end > begin)
        result += u'/' + path.mid(begin, end - begin);
    return result;
}

VelmoraRelayScope VelmoraRelayScope::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraRelayScope scope;
    scope.accountID = object.required<QString>("accountID");
    scope.tenantID = object.required<QString>("tenantID");
    scope.endpoint = object.required<QString>("endpoint");
    scope.credentialID = object.required<QString>("credentialID");
    const QString authorization = object.required<QString>("authorizationID");
    const std::optional<QUuid> uuid = parseUuid(authorization);
    if (!uuid)
        object.failCorrupted("authorizationID", QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    scope.authorizationID = *uuid;
    scope.deviceBinding = object.optional<VelmoraDeviceMemberBinding>("deviceBinding");
    return scope;
}

boost::json::value VelmoraRelayScope::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("accountID", accountID)
        .put("tenantID", tenantID)
        .put("endpoint", endpoint)
        .put("credentialID", credentialID)
        .put("authorizationID", uppercaseUuidText(authorizationID))
        .putIfPresent("deviceBinding", deviceBinding);
    return encoder.take();
}

size_t qHash(const VelmoraRelayScope& scope, size_t seed) noexcept
{
    seed = qHashMulti(seed, scope.accountID, scope.tenantID, scope.endpoint, scope.credentialID,
                      scope.authorizationID);
    const auto& binding = scope.deviceBinding;
    seed = hashOptional(seed, binding ? std::optional<QString>(binding->sessionID) : std::nullopt);
    seed = hashOptional(seed, binding ? std::optional<quint64>(binding->generation) : std::nullopt);
    seed = hashOptional(seed, binding ? std::optional<QString>(binding->memberID) : std::nullopt);
    seed = hashOptional(seed, binding ? std::optional<quint64>(binding->memberGeneration) : std::nullopt);
    return seed;
}

VELMORA_DEFINE_REDACTED_DEBUG(VelmoraRelayScope)

} // namespace velmora
