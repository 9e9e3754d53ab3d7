/*
 * Builds the symbol, label and texts shown in place of usage that cannot be drawn. content() takes
 * the symbol, its colour and the label from the availability and the texts from the message;
 * displayMessage() tries the short forms before plain localization. Nothing is kept between calls.
 */
#include "VelmoraRelay/usage_views/codex_usage_unavailable_view.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"


namespace velmora::codex_usage_unavailable_view {

namespace {

struct CompactMessage {
    const char16_t* message;
    const char16_t* shortForm;
};

// Tried in this order.
constexpr CompactMessage kCompactMessages[] = {
    {u"Waiting for live usage from the Mac relay.", u"Waiting for Mac"},
    {u"Waiting for your Mac", u"Waiting for Mac"},
    {u"Waiting for Mac", u"Waiting for Mac"},
    {u"Daily token usage is not available for this account.", u"No token data"},
    {u"No supported live rate-limit window is available.", u"No usage windows"},
    {u"Usage fixture is missing.", u"No preview data"},
};

} // namespace

QString statusLabel(CodexUsageAvailability availability)
{
    switch (availability) {
    case CodexUsageAvailability::error:
        return localizedText(u"USAGE ERROR");
    case CodexUsageAvailability::stale:
        return localizedText(u"DATA STALE");
    case CodexUsageAvailability::unavailable:
    case CodexUsageAvailability::current:
        break;
    }
    return localizedText(u"UNAVAILABLE");
}

std::optional<QString> compactMessage(const QString& message)
{
    // Matching is exact, with no trimming or case folding, and each key is tried in both forms
    // because a message may arrive already localized. "Waiting for Mac" maps to itself, so a
    // message that is already short still yields a value instead of nullopt.
    for (const CompactMessage& row : kCompactMessages) {
        const QStringView key(row.message);
        if (message == key || message == localizedText(key))
            return localizedText(row.shortForm);
    }
    return std::nullopt;
}

QString displayMessage(const QString& message)
{
    if (std::optional<QString> compact = compactMessage(message))
        return *compact;
    return localizedText(message);
}

CodexUsageUnavailableContent content(CodexUsageAvailability availability, const QString& message)
{
    CodexUsageUnavailableContent content;
    // Only an error gets the orange triangle; stale, unavailable and current share the dimmed
    // clock, so the label is what tells stale from the other two.
    if (availability == CodexUsageAvailability::error) {
        content.symbolName = QStringLiteral("exclamationmark.triangle.fill");
        content.symbolColor = VelmoraSystemColor::orange();
    } else {
        content.symbolName = QStringLiteral("clock.badge.exclamationmark");
        content.symbolColor = srgbColor(1, 1, 1, 0.58);
    }
    content.statusLabel = statusLabel(availability);
    content.displayMessage = displayMessage(message);
    content.accessibleMessage = message;
    return content;
}

} // namespace velmora::codex_usage_unavailable_view
