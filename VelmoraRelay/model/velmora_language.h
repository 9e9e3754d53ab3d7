#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// The application language chosen on the general settings page, stored under "appLanguage".
enum class VelmoraLanguage { system, english, simplifiedChinese, japanese, korean, thai, vietnamese };

QString rawValue(VelmoraLanguage language);
// Exact, case-sensitive match of the stored code; anything else gives nothing.
std::optional<VelmoraLanguage> fromRawValue(std::type_identity<VelmoraLanguage>, QStringView text);

namespace velmora_language {

const QList<VelmoraLanguage>& allCases();
// The native name of each language; only `system` is localized.
QString displayName(VelmoraLanguage language);
// The system's current locale for `system`, else the locale named by the code.
QLocale locale(VelmoraLanguage language);
// The stored choice in the standard defaults store; `system` when absent or not a known code.
// Follows every change of the store, its override and HOME / XDG_CONFIG_HOME at the next call.
VelmoraLanguage current();

// The defaults key of the stored choice.
inline constexpr char kDefaultsKey[] = "appLanguage";

} // namespace velmora_language

} // namespace velmora
