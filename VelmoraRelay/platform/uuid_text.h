#pragma once

// UUIDs as text: the canonical 36-character 8-4-4-4-12 hexadecimal form, written in upper case.

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace velmora {

// A new random (version 4, RFC 4122 variant) UUID from the secure random generator, as upper-case
// canonical text, e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
QString randomUuidText();

// True for exactly 36 characters in the canonical form: hexadecimal digits of either case with "-"
// at positions 8, 13, 18 and 23. No braces, no "urn:uuid:", no white space. Any version and variant.
bool isUuidText(QStringView text);

// The UUID of a text that isUuidText accepts, or none.
std::optional<QUuid> parseUuid(QStringView text);

// The canonical upper-case text of a UUID.
QString uppercaseUuidText(const QUuid& uuid);

} // namespace velmora
