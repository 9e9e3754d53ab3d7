#pragma once

// The heading row of a usage surface: the title, the dim detail text (the sample marker) and the
// share of a window still left, coloured by how its usage compares with the time elapsed in it.
// Also the pace colour of a window, which the lanes, the runway curve and later views share.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

namespace codex_usage_window {

// With d = elapsed share at `now` − used share: red below −0.12, the over-pace colour from −0.12
// up to 0, the usage colour from 0 up to 0.08, green from 0.08 on and when d is not a number.
QColor paceColor(const CodexUsageWindow& window, std::int64_t now, const VelmoraWidgetColorPreferences& colors);

} // namespace codex_usage_window

namespace codex_usage_snapshot {

// "PREVIEW" for the built-in sample, joined with " • " to a non-empty suffix; the suffix alone
// for live usage; empty when there is neither.
QString detailText(const CodexUsageSnapshot& snapshot, const std::optional<QString>& suffix);

} // namespace codex_usage_snapshot

struct CodexUsageHeaderContent;

// The heading row as its callers build it; the content is what is drawn of it.
struct CodexUsageHeader {
    QString title;
    CodexUsageSnapshot snapshot;
    std::optional<CodexUsageWindow> window;
    bool compact = false;
    // The drawing time: the availability is judged then.
    std::int64_t nowEpochSeconds = 0;
    std::optional<QString> detailSuffix;
    bool showsRemainingOnRight = true;

    // `clockNow` is the current clock time, which the colour follows (the availability follows
    // `nowEpochSeconds`, the drawing time).
    CodexUsageHeaderContent content(std::int64_t clockNow, const VelmoraWidgetColorPreferences& colors) const;
};

struct CodexUsageHeaderContent {
    QString title;
    // Empty when not drawn (also always in the compact arrangement).
    QString detailText;
    bool showsRemaining = false;
    // "72% left"; empty when not drawn.
    QString remainingText;
    QColor remainingColor;
    // 13 compact, 17 otherwise.
    double remainingPointSize = 17;
    bool compact = false;

    bool operator==(const CodexUsageHeaderContent&) const = default;
};

// max(1 − used, 0) × 100 rounded with halves away from zero; a used share that is not a number
// counts as all used, one far below zero gives the largest whole number rather than overflowing.
std::int64_t remainingPercentOfWindow(double usedFraction);

// The one-line heading of the seven-day allowance: title and, for sample data only, the marker.
struct CodexSevenDayAllowanceHeaderContent {
    QString title;
    QString detailText;
    bool operator==(const CodexSevenDayAllowanceHeaderContent&) const = default;
};
CodexSevenDayAllowanceHeaderContent codexSevenDayAllowanceHeaderContent(const QString& title,
                                                                        const CodexUsageSnapshot& snapshot);

} // namespace velmora
