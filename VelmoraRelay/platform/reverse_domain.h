#pragma once

#include <QString>

namespace velmora {

// The application's fixed reverse-domain prefix. Queue labels, keychain services and similar
// names are this prefix followed by a dotted role (".app-server", ".relay", ...).
inline constexpr char kReverseDomainPrefix[] = "app.velmora.relay";

inline QString reverseDomainName(const QString& role)
{
    return QString::fromLatin1(kReverseDomainPrefix) + role;
}

} // namespace velmora

namespace velmora {

// The application's own identifier (names of suites and the desktop entry).
inline constexpr char kBundleIdentifier[] = "app.velmora.VelmoraRelay";

} // namespace velmora
