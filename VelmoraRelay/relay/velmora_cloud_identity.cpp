#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include "VelmoraRelay/platform/json.h"

#include <QStringList>

#include <boost/json/value.hpp>

namespace velmora {

std::optional<boost::json::object> jsonWebTokenClaims(const QString& token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3 || parts[1].isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    auto parsed = json::parse(*decoded);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(parsed->as_object());
}

bool isSynchronisationUserID(const QString& userID) { return userID.startsWith(u"vm-sync-"); }

bool isSynchronisationIdentity(const QString& userID, const QString& idToken)
{
    if (isSynchronisationUserID(userID))
        return true;
    const std::optional<boost::json::object> claims = jsonWebTokenClaims(idToken);
    return claims && claims->contains("vmSync");
}

VelmoraCloudIDToken VelmoraCloudIDToken::fromToken(const QString& token)
{
    VelmoraCloudIDToken result;
    result.token = RedactedString(token);
    if (const std::optional<boost::json::object> claims = jsonWebTokenClaims(token)) {
        for (const auto& member : *claims)
            result.claimNames.insert(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())));
    }
    return result;
}

} // namespace velmora
