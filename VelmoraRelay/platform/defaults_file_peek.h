#pragma once

// A look at one value of a defaults file from another process (the widget extension reads the
// application group's settings this way): the file is read once as it is on disk, without a
// store, so nothing is swept, created or written.

#include <QString>

#include <optional>

namespace velmora {

// The text under `key` in the defaults file at `filePath`; none when the file is missing or
// unreadable or the key holds no text.
std::optional<QString> peekDefaultsString(const QString& filePath, const QString& key);

} // namespace velmora
