#pragma once

// The checks every account-service request shares: the bridge base URL must be a plain https
// origin, request identifiers are short ASCII tokens, and paths are appended as path components.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_account_error.h"

#include <QString>
#include <QStringView>
#include <QUrl>

namespace velmora {

// "https://" + lower-case host + (":" + port unless 443), no trailing "/". `notConfigured` unless
// the scheme is https, there is a host, no user, password, query or fragment (an empty query or
// fragment counts), and the path is empty or "/".
Expected<QString, VelmoraAccountError> normalizedAccountServiceURL(const QUrl& url);

// True at the first UTF-8 byte that is not an ASCII letter, digit, "-" or "_"; false for "".
bool containsNonIdentifierCharacter(QStringView text);
// 16 to 128 UTF-8 bytes, all ASCII letters, digits, "-" or "_" (a UUID text passes).
bool isValidAccountIdentifier(QStringView text);

// The base URL with `component` (no leading "/") appended to its path after one "/".
QUrl appendingPathComponent(const QUrl& base, QStringView component);

// Plain http to a loopback host (127.0.0.0/8, ::1, "localhost").
bool isPlainLoopbackURL(const QUrl& url);

} // namespace velmora
