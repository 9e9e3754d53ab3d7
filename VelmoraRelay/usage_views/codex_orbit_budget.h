#pragma once

// The orbit budget: a provider's weekly allowance as the outer ring and its five-hour session
// allowance as an inner ring, each filling clockwise from twelve o'clock; the weekly share in the
// centre over "Week" and a session readout under the rings. Also the small orbit budget of small
// widgets and cards, which scales one 170-point layout to the size it is given. Everything here is
// a pure function of its inputs; the ring item only draws the rings it is handed.

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class VelmoraWidgetColorPreferences;

// One ring of a stack of concentric rings: a full-circle track and an arc from twelve o'clock
// clockwise, both stroked on the circle inset by `inset` from the frame.
struct CodexRingShape {
    double inset = 0;
    double lineWidth = 1;
    QColor trackColor;
    // Butt caps on the track (always), round caps on the arc when set.
    bool roundArcCaps = true;
    // Share of the circle the arc covers; no arc at 0.
    double arcFraction = 0;
    // The arc's colours around the circle from twelve o'clock; one colour strokes it plainly.
    QList<QColor> arcColors;
    // A soft shadow under the arc; none when transparent.
    QColor shadowColor = QColor(0, 0, 0, 0);
    double shadowRadius = 0;
    bool operator==(const CodexRingShape&) const = default;
};
using CodexRingStack = QList<CodexRingShape>;

// How far the rings' strokes and shadows reach beyond their frame (0 when they stay inside).
double codexRingStackOverhang(const CodexRingStack& rings);

struct CodexOrbitBudgetMetrics {
    double ringDiameter = 1;
    double centerX = 0.5;
    double centerY = 0.5;
    double lineWidth = 0;
    double ringSpacing = 0;
    double percentFontSize = 11;
    double captionFontSize = 11;
    double sessionLabelY = 1;
    bool operator==(const CodexOrbitBudgetMetrics&) const = default;
};

struct CodexOrbitBudgetContent {
    CodexOrbitBudgetMetrics metrics;
    CodexRingStack rings;
    QString centreText;
    QColor centreColor;
    QString captionText;
    QColor captionColor;
    bool showsSession = false;
    QString sessionLabel;
    QColor sessionLabelColor;
    QString sessionText;
    QColor sessionTextColor;
};

struct VelmoraOrbitBudgetSmallLayout {
    double scale = 1;
    double ringDiameter = 0;
    double centerX = 0;
    double centerY = 0;
    double lineWidth = 0;
    double ringSpacing = 0;
    double percentFontSize = 0;
    double percentSignFontSize = 0;
    double sessionRowY = 0;
    bool operator==(const VelmoraOrbitBudgetSmallLayout&) const = default;
};

// Text widths of the small surface's header (the real one measures the desktop's UI font).
using CodexOrbitTextWidth = std::function<double(const QString& text, double pointSize)>;

struct VelmoraOrbitBudgetSmallContent {
    VelmoraOrbitBudgetSmallLayout layout;
    CodexRingStack rings;
    bool stale = false;
    // The last-known text when stale, else "Orbit Budget" (empty when the symbol stands in).
    QString headerText;
    bool showsHeaderSymbol = false;
    QString usedText;
    double headerWidth = 1;
    QString percentDigits;
    bool showsPercentSign = false;
    double percentOpacity = 0.96;
    QString weekText;
    QColor weekColor;
    bool showsSession = false;
    QString sessionLabel;
    QColor sessionLabelColor;
    QString sessionText;
    double sessionOpacity = 0.9;
};

namespace codex_orbit_budget {

// round(min(f, 1) × 100) with halves away from zero, 0 for a negative share or not a number; none
// without a share.
std::optional<int> percent(std::optional<double> usedFraction);
// "57%", or "—" without a share.
QString percentText(std::optional<double> usedFraction);

CodexOrbitBudgetMetrics metrics(QSizeF size, bool hasSession);

// The ring colour and the arc's gradient colours of a kind under the current colour scheme.
QColor ringColor(CodexOrbitBudgetRingKind kind, const VelmoraWidgetColorPreferences& colors);
QList<QColor> gradientColors(CodexOrbitBudgetRingKind kind, const VelmoraWidgetColorPreferences& colors);

// The rings outermost first, `lineWidth` wide with `ringSpacing` between them.
CodexRingStack rings(const QList<CodexOrbitBudgetRing>& rings, double lineWidth, double ringSpacing,
                     const VelmoraWidgetColorPreferences& colors);

// The whole orbit budget view of the snapshot at the offered size.
CodexOrbitBudgetContent content(const CodexUsageSnapshot& snapshot, QSizeF size,
                                const VelmoraWidgetColorPreferences& colors);

VelmoraOrbitBudgetSmallLayout smallLayout(QSizeF size, bool hasSession);

// The small orbit budget of the snapshot at `now` and the offered size.
VelmoraOrbitBudgetSmallContent smallContent(const CodexUsageSnapshot& snapshot, std::int64_t now, QSizeF size,
                                            const VelmoraWidgetColorPreferences& colors,
                                            const CodexOrbitTextWidth& textWidth);

// "SESSION" in the application language, capitalized ("Session").
QString sessionLabel();

} // namespace codex_orbit_budget

} // namespace velmora

Q_DECLARE_METATYPE(velmora::CodexRingStack)
