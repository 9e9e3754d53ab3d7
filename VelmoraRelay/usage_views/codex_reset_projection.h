#pragma once

// The reset projection: where the usage of the current allowance window stands at its reset if the
// average pace so far continues (used share ÷ elapsed share), how far over budget or to spare that
// is, the basis of the estimate and, where there is room, the used and elapsed shares, the reset
// time and the other windows' projections.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace velmora {

struct CodexResetProjectionRow {
    QString id;
    QString label;
    QString value;
    // The reset time row: regular weight, secondary style, its own font size.
    bool isResetTime = false;
    bool operator==(const CodexResetProjectionRow&) const = default;
};

struct CodexResetProjectionInput {
    CodexUsageSnapshot snapshot;
    CodexUsagePresentation presentation = CodexUsagePresentation::homeMedium;
    // The current clock time.
    std::int64_t clockNow = 0;
    // The zone of the reset time row.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

struct CodexResetProjectionContent {
    bool hasWindow = false;
    QString headlineText;
    QColor accentColor;
    QString titleText;
    QString budgetText;
    QString budgetAccessibleText;
    QString captionText;
    QString captionAccessibleText;
    // Vertical (projection column, then details) or horizontal (two columns side by side).
    bool vertical = false;
    double stackSpacing = 20;
    double headlinePointSize = 32;
    // The space between the lines of the projection column.
    double columnSpacing = 3;
    double budgetPointSize = 11;
    bool showsDetail = true;
    double detailSpacing = 6;
    double detailPointSize = 11;
    double resetTimePointSize = 11;
    QList<CodexResetProjectionRow> rows;
    QString detailHint;
    bool operator==(const CodexResetProjectionContent&) const = default;
};

namespace codex_reset_projection {

// The week window, else the five-hour window, else the first.
std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot);

} // namespace codex_reset_projection

CodexResetProjectionContent codexResetProjectionContent(const CodexResetProjectionInput& input,
                                                        const VelmoraWidgetColorPreferences& colors);

// The least share of its size the headline gives way to.
inline constexpr double kResetProjectionHeadlineMinimumScale = 0.35;

// The projection column's four lines with their spacing, as `lineHeight` sets them.
double resetProjectionColumnHeight(const CodexResetProjectionContent& content, const VelmoraLineHeight& lineHeight);

// Fits the projection column into `height` (not a positive number: no limit): where its lines, in
// the fonts the desktop sets their script in, are taller than that, the headline gives way, never
// below its least share of its size. The other three lines keep their sizes.
void fitResetProjectionColumn(CodexResetProjectionContent& content, double height, const VelmoraLineHeight& lineHeight);

} // namespace velmora
