#include "VelmoraRelay/platform/uuid_text.h"

#include "VelmoraRelay/platform/crypto.h"

namespace velmora {

QString randomUuidText()
{
    QByteArray bytes = secureRandomBytes(16);
    bytes[6] = char((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40); // version 4
    bytes[8] = char((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80); // variant 10xx
    return uppercaseUuidText(QUuid::fromRfc4122(bytes));
}

bool isUuidText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (!isUuidText(text))
        return std::nullopt;
    return QUuid::fromString(text);
}

QString uppercaseUuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace velmora
