#pragma once

// What a reset widget shows of the stored reset data of the relay scope: the texts of the reset
// signal, reset credits and credit expiry widgets in their full and compact (small) forms, already
// looked up. The reset widget views draw them verbatim; the spoken summaries read them too.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/velmora_surface_id.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace velmora {

// The two halves of the reset data stored for a relay scope.
struct VelmoraResetWidgetData {
    std::optional<CodexResetSignalSnapshot> signal;
    std::optional<CodexResetCreditsSnapshot> credits;
    bool operator==(const VelmoraResetWidgetData&) const = default;
};

struct VelmoraResetWidgetPresentation {
    QString headline;
    // May be empty.
    QString detail;
    // The lines of the small size, where they differ from the full ones.
    std::optional<QString> compactHeadline;
    std::optional<QString> compactDetail;
    // Shown as a large number when known.
    std::optional<std::int64_t> availableCredits;
    bool headlineIsAnnouncement = false;
    // "@" and the author's name.
    std::optional<QString> announcementSource;
    // The compact age of the announcement.
    std::optional<QString> announcementTimestamp;
    bool headlineAllowsTruncation = false;
    bool detailAllowsTruncation = false;

    bool operator==(const VelmoraResetWidgetPresentation&) const = default;

    // `surface` is resetSignal, resetCredits or resetCreditExpiry (any other reads as the credit
    // expiry). Every provider but codex is unsupported. Times are drawn in `timeZone`.
    static VelmoraResetWidgetPresentation make(VelmoraSurfaceID surface, const std::optional<VelmoraResetWidgetData>& data,
                                               AgentProvider provider, std::int64_t nowEpochSeconds,
                                               const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    static VelmoraResetWidgetPresentation unsupported(VelmoraSurfaceID surface, AgentProvider provider);
    static VelmoraResetWidgetPresentation signal(const std::optional<CodexResetSignalSnapshot>& snapshot,
                                                 std::int64_t nowEpochSeconds,
                                                 const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    static VelmoraResetWidgetPresentation credits(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                                  std::int64_t nowEpochSeconds);
    static VelmoraResetWidgetPresentation expiry(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                                 std::int64_t nowEpochSeconds,
                                                 const QTimeZone& timeZone = QTimeZone::systemTimeZone());
};

namespace velmora_reset_widget {

// "updated now", "updated %@m ago", "updated %@h ago", "updated %@d ago" (compact: "now", "%@m",
// "%@h", "%@d") for the whole seconds from `from` to `to`; a later `from` reads as now.
QString ageText(std::int64_t fromEpochSeconds, std::int64_t toEpochSeconds, bool compact);

// The hosts whose post links name their author.
const QStringList& announcementHosts();
// "@name" from a post link on one of those hosts whose first path component is at most 40
// letters, digits or "_"; none otherwise.
std::optional<QString> announcementHandle(const QString& sourceURL);

// None stays none; white space is trimmed and an empty result is none.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text);

} // namespace velmora_reset_widget

} // namespace velmora
