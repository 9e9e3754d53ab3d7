/*
 * Decides which URLs and identifiers the account requests may use, and builds request URLs from a
 * base. The base URL is reduced to one canonical origin text or refused with a single error,
 * whatever the reason. Identifiers are judged by their UTF-8 bytes. The functions keep no state
 * and can be called in any order.
 */
#include "VelmoraRelay/account/account_service_checks.h"

#include <QHostAddress>

namespace velmora {

Expected<QString, VelmoraAccountError> normalizedAccountServiceURL(const QUrl& url)
{
    const auto refused = [] { return unexpected(VelmoraAccountError::notConfigured()); };
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return refused();
    const QString host = url.host();
    if (host.isEmpty())
        return refused();
    if (!url.userName().isEmpty() || !url.password().isEmpty() || !url.userInfo().isEmpty())
        return refused();
    if (url.hasQuery() || url.hasFragment())
        return refused();
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/"))
        return refused();
    QString text = QStringLiteral("https://") + host.toLower();
    if (url.port() != -1 && url.port() != 443)
        text += u':' + QString::number(url.port());
    return text;
}

bool containsNonIdentifierCharacter(QStringView text)
{
    // Each byte of a multi-byte character is 0x80 or higher, so "é" is refused at its first byte.
    for (const char byte : text.toUtf8()) {
        const unsigned char b = static_cast<unsigned char>(byte);
        const bool allowed = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-'
                             || b == '_';
        if (!allowed)
            return true;
    }
    return false;
}

bool isValidAccountIdentifier(QStringView text)
{
    const qsizetype bytes = text.toUtf8().size();
    return bytes >= 16 && bytes <= 128 && !containsNonIdentifierCharacter(text);
}

QUrl appendingPathComponent(const QUrl& base, QStringView component)
{
    QUrl url = base;
    // The path is read encoded and set tolerantly, so existing escapes such as "%20" aren't
    // encoded twice.
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    path += component;
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

bool isPlainLoopbackURL(const QUrl& url)
{
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    // QHostAddress parses address literals only and looks up no names, so any other host name
    // gives a null address and false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace velmora
