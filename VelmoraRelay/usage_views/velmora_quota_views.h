#pragma once

// The quota views of one provider: the list of its quota windows (label, usage text, progress,
// reset and expiry times, the count left out and the update line, or why there is no usage), and
// the orbit that draws the same windows as concentric rings with the primary window in the centre
// and a footer, falling back to the compact list when there is nothing to draw.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/usage_views/codex_orbit_budget.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTimeZone>

#include <cstdint>

namespace velmora {

class VelmoraWidgetColorPreferences;

struct VelmoraQuotaWindowRow {
    QString id;
    QString label;
    QString usageText;
    // The progress bar's share, 0 ... 1.
    double progress = 0;
    // "Resets …" and "Expires …" in the full form; empty when absent or compact.
    QString resetText;
    QString expiryText;
};

struct VelmoraQuotaWindowsContent {
    double spacing = 14;
    QString title;
    bool hasUsage = false;
    QList<VelmoraQuotaWindowRow> rows;
    // "+%@ more in Velmora"; empty when every window is shown.
    QString moreText;
    QString updateText;
    // Shown instead of the rows without usage.
    QString message;
};

struct VelmoraQuotaWindowsInput {
    CodexUsageSnapshot usage;
    // Negative counts as 0.
    int maximumVisible = 12;
    bool compact = false;
    std::int64_t now = 0;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

struct VelmoraQuotaOrbitMetrics {
    double footerHeight = 0;
    double ringSize = 1;
    double innerFraction = 0.65;
    double ringCenterY = 0;
    bool operator==(const VelmoraQuotaOrbitMetrics&) const = default;
};

struct VelmoraQuotaOrbitContent {
    // False: the compact list stands in (padded 16 points).
    bool showsOrbit = false;
    VelmoraQuotaWindowsContent fallback;
    VelmoraQuotaOrbitMetrics metrics;
    QString titleText;
    QString usedText;
    double headerWidth = 1;
    CodexRingStack rings;
    QString percentText;
    double percentFontSize = 11;
    double readoutWidth = 1;
    QString primaryLabel;
    // The label's pixel size: 11, or less where a word of it would not fit the readout width.
    int primaryLabelSize = 11;
    QColor usageColor;
    double footerWidth = 1;
    QStringList footerLines;
};

namespace velmora_quota_views {

QList<AgentUsageQuotaWindow> visibleWindows(const CodexUsageSnapshot& usage, int maximumVisible);

VelmoraQuotaWindowsContent windowsContent(const VelmoraQuotaWindowsInput& input);

VelmoraQuotaOrbitMetrics orbitMetrics(int visibleCount, int totalCount, bool primaryHasRemaining, QSizeF size);

// The usage colour of the quota views: the palette's cyan under the original scheme.
QColor usageColor(const VelmoraWidgetColorPreferences& colors);

// The orbit of the input's windows at `size`, or the compact list when the snapshot has no usage
// or no quota windows.
// The words of a text as lines may break it (the places a line may end, at spaces and, in scripts
// written without them, between characters), without their trailing spaces.
QStringList lineBreakWords(const QString& text);
// The largest whole pixel size, at most `maximum` and at least 1, at which every word of the text
// fits `width` in the desktop's UI font (the font the orbit's QML draws the label in).
int wordFittingPixelSize(const QString& text, double width, int maximum);

VelmoraQuotaOrbitContent orbitContent(const VelmoraQuotaWindowsInput& input, QSizeF size,
                                      const VelmoraWidgetColorPreferences& colors);

} // namespace velmora_quota_views

} // namespace velmora
