#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include "VelmoraRelay/platform/json.h"

#include <QStringList>

#include <boost/json/value.hpp>

namespace velmora {

std::optional<QByteArray> jsonWebTokenPayload(const QString& token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3 || parts[1].isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

VelmoraCloudIDToken VelmoraCloudIDToken::fromToken(const QString& token)
{
    VelmoraCloudIDToken result;
    result.token = RedactedString(token);
    const std::optional<QByteArray> payload = jsonWebTokenPayload(token);
    if (!payload)
        return result;
    auto parsed = json::parse(*payload);
    if (!parsed || !parsed->is_object())
        return result;
    for (const auto& member : parsed->as_object())
        result.claimNames.insert(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())));
    return result;
}

} // namespace velmora
