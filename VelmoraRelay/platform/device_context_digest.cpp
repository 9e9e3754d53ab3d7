#include "VelmoraRelay/platform/device_context_digest.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

namespace velmora {

namespace {

constexpr char kDeviceContextLabel[] = "velmora-device-context-v1";

QString trimSlashes(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'/')
        ++begin;
    while (end > begin && text[end - 1] == u'/')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QByteArray credentialContextJSON(const QStringList& parts)
{
    boost::json::array array;
    for (const QString& part : parts) {
        const QByteArray utf8 = part.toUtf8();
        array.emplace_back(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    // Strings always encode.
    return json::write(boost::json::value(std::move(array))).value_or(QByteArray("[]"));
}

QString deviceContextDigest(QStringView endpoint, QStringView credential)
{
    // A URL's absolute text is the text it was parsed from, so the trimmed text serves for both
    // (QUrl would lower-case the host, which the digest must not do).
    const QString text = endpoint.trimmed().toString();
    const QByteArray encoded = credentialContextJSON(
        {QString::fromLatin1(kDeviceContextLabel), trimSlashes(text), credential.toString()});
    return sha256Hex(encoded);
}

bool containsNonLowercaseHexDigit(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return true;
    }
    return false;
}

bool isLowercaseHex64(QStringView text) { return text.size() == 64 && !containsNonLowercaseHexDigit(text); }

} // namespace velmora
