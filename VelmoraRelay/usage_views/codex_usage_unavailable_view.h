#pragma once

// What the content area of a usage surface shows when its usage cannot be drawn: a status symbol,
// a short status label and a one-line message, with the full message for accessibility.

#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <QColor>
#include <QString>

#include <optional>

namespace velmora {

struct CodexUsageUnavailableContent {
    // A symbol name of the symbol table.
    QString symbolName;
    QColor symbolColor;
    QString statusLabel;
    // The short form of a known message, else the message's localized text.
    QString displayMessage;
    // The full message, for accessibility.
    QString accessibleMessage;

    bool operator==(const CodexUsageUnavailableContent&) const = default;
};

namespace codex_usage_unavailable_view {

// "USAGE ERROR", "DATA STALE", or "UNAVAILABLE" (for unavailable and for current).
QString statusLabel(CodexUsageAvailability availability);
// The short form of a known message (compared as given and in its localized text); none otherwise.
std::optional<QString> compactMessage(const QString& message);
QString displayMessage(const QString& message);

CodexUsageUnavailableContent content(CodexUsageAvailability availability, const QString& message);

} // namespace codex_usage_unavailable_view

} // namespace velmora
