#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace velmora {

enum class VelmoraLanguage;

// One argument of a localized format: a text for "%@", a whole number for "%d"/"%ld"/"%lld",
// a floating-point number for "%f"/"%.Nf".
using FormatArgument = std::variant<QString, std::int64_t, double>;

// The text of the English key in the table of the chosen application language; a key that the
// table lacks gives the key itself.
QString localizedText(QStringView key);

// The localized text of the key used as a format, filled with the arguments in the locale of the
// chosen language. A translation whose conversions do not match the key's falls back to the key.
QString localizedFormat(QStringView key, const QList<FormatArgument>& arguments);

// The table text of a key in one language (no fallback to the system's rules); the key when absent.
QString localizedText(QStringView key, VelmoraLanguage language);

// Our printf-style formatter. Understands "%@", "%d", "%ld", "%lld", "%f", "%.Nf", "%%" and the
// positional forms "%n$@", "%n$d", "%n$.Nf" and so on. Unknown conversions are copied as they stand;
// a missing argument fills nothing. Numbers follow the locale, without group separators.
QString formatText(QStringView format, const QList<FormatArgument>& arguments, const QLocale& locale);

// Whether two formats take the same arguments (the same conversion kind for each position).
bool formatConversionsMatch(QStringView a, QStringView b);

namespace localized_text_detail {
// Replaces the table of one language (for tests); an empty optional puts the shipped table back.
void replaceTable(VelmoraLanguage language, const std::optional<QHash<QString, QString>>& table);
} // namespace localized_text_detail

} // namespace velmora
