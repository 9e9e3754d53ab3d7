#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora {

// The digest that binds a device access credential to the bridge endpoint it was issued for:
// SHA-256, as 64 lower-case hexadecimal digits, of the compact JSON array
// [label, endpoint without surrounding white space and slashes, credential unchanged].
QString deviceContextDigest(QStringView endpoint, QStringView credential);

// The compact JSON array of the strings: no white space, "/" unescaped, non-ASCII as UTF-8.
QByteArray credentialContextJSON(const QStringList& parts);

// True when the text holds a byte outside "0"-"9" and "a"-"f".
bool containsNonLowercaseHexDigit(QStringView text);
// Exactly 64 characters, each one of "0"-"9" or "a"-"f": a credential, digest, tenant or session.
bool isLowercaseHex64(QStringView text);

} // namespace velmora
