/*
 * Turns a usage snapshot, a clock time and the height of the lanes area into the texts, colours
 * and positions of one lane per usage window. codexPaceLanesLayout drives the other functions: it
 * picks the presentation's constants first, because their lane spacing is needed to divide the
 * height, and then fills in the lanes from top to bottom. One clock time goes into each elapsed
 * share, text and colour, so the parts of a layout describe the same moment. The bar shapes come
 * from a separate call that takes a drawn size and the two shares. Nothing is kept between calls.
 */
#include "VelmoraRelay/usage_views/codex_pace_lanes.h"

#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// The braces fill the fields by position, in the order the struct declares them, so moving or
// inserting a field there shifts the values here. A presentation that matches no case keeps the
// struct's defaults.
CodexPaceLanesMetrics codexPaceLanesMetrics(CodexUsagePresentation presentation, qsizetype windowCount)
{
    CodexPaceLanesMetrics m;
    switch (presentation) {
    case CodexUsagePresentation::homeSmall:
        m = {3, false, false, 2, true, 2, 11, 0, 3, 1.25};
        break;
    // Four or more lanes sit 1 point apart instead of 2. codexPaceLanesLayout changes to inline
    // bars at the same count, so the two thresholds belong together.
    case CodexUsagePresentation::homeMedium:
        m = {4, true, false, windowCount > 3 ? 1.0 : 2.0, false, 4, 15, 0.5, 4.5, 1.75};
        break;
    case CodexUsagePresentation::homeLarge:
        m = {7, true, false, 8, false, 5, 19, 0.5, 4.5, 1.75};
        break;
    case CodexUsagePresentation::homeExtraLarge:
        m = {7, true, false, 10, false, 5, 22, 0.5, 4.5, 1.75};
        break;
    case CodexUsagePresentation::dynamicIsland:
        m = {3, false, false, 2, true, 2, 11, 0.5, 4, 1.25};
        break;
    case CodexUsagePresentation::lockScreen:
        m = {3, true, true, 1, false, 3, 11, 0.5, 4, 1.25};
        break;
    }
    return m;
}

namespace {

double unitOrZero(double fraction)
{
    // std::clamp hands NaN back unchanged, since both of its comparisons are false, so NaN needs
    // its own test. Infinities end at 0 or 1.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

bool positiveSize(double value) { return std::isfinite(value) && value > 0; }

} // namespace

CodexPaceLaneBarGeometry codexPaceLaneBarGeometry(double width, double height, double usedFraction,
                                                  double elapsedFraction, double markerWidth)
{
    CodexPaceLaneBarGeometry g;
    // The early return leaves all rectangles empty and both radii 0, and keeps negative or NaN
    // sizes out of the limits below.
    if (!positiveSize(width) || !positiveSize(height))
        return g;
    // The marker is at most as wide as the bar, so width - mw below cannot turn negative. An
    // unusable marker width gives a marker of width 0 while track and fill keep their size.
    const double mw = positiveSize(markerWidth) ? std::min(markerWidth, width) : 0;
    const double u = width * unitOrZero(usedFraction);
    const double m = width * unitOrZero(elapsedFraction);
    g.track = QRectF(0, 0, width, height);
    g.fill = QRectF(0, 0, u, height);
    // Centred first, then pushed back inside: with a width of 100, a marker of 2 and everything
    // elapsed, the centred left edge would be 99, and the limit moves it to 98.
    g.marker = QRectF(std::min(std::max(m - mw / 2, 0.0), width - mw), 0, mw, height);
    g.trackRadius = std::min(height, width) / 2;
    // A fill narrower than the bar is high takes its radius from its own width: 4 wide and 10 high
    // gives 2, not 5.
    g.fillRadius = std::min(height, u) / 2;
    return g;
}

namespace codex_pace_lanes {

std::int64_t overPaceCount(const CodexUsageSnapshot& snapshot, std::int64_t now)
{
    return std::count_if(snapshot.windows.cbegin(), snapshot.windows.cend(), [now](const CodexUsageWindow& window) {
        // A NaN on either side makes this comparison false, so such a window is not counted.
        return window.usedFraction > window.elapsedFraction(now);
    });
}

QString summaryText(std::int64_t overPaceCount)
{
    if (overPaceCount <= 0)
        return localizedText(u"ALL UNDER PACE");
    if (overPaceCount == 1)
        return localizedText(u"1 OVER PACE");
    return localizedFormat(u"%@ OVER PACE", {QString::number(overPaceCount)});
}

QString shortPaceText(const CodexUsageWindow& window, std::int64_t now)
{
    const auto numberOrZero = [](double v) { return std::isnan(v) ? 0.0 : v; };
    const double elapsed = numberOrZero(window.elapsedFraction(now));
    const double used = numberOrZero(window.usedFraction);
    const QString percent = codex_usage_percent::digits(std::fabs(elapsed - used));
    // The formatted digits decide, not the raw difference, so the text never reads OVER 0% or
    // UNDER 0%. The digits carry no sign; the direction comes from comparing the two shares
    // afterwards.
    if (percent == u"0")
        return localizedText(u"ON PACE");
    if (used > elapsed)
        return localizedFormat(u"OVER %@%%", {percent});
    return localizedFormat(u"UNDER %@%%", {percent});
}

QString inlinePaceText(const CodexUsageWindow& window, std::int64_t now)
{
    QString text = window.paceText(now);
    text.remove(QStringLiteral(" PACE"));
    return text;
}

QString laneAccessibilitySummary(const CodexUsageWindow& window, std::int64_t now)
{
    // Lower-casing follows the casing rules of the app's current language rather than those of the
    // C locale.
    const QLocale locale = velmora_language::locale(velmora_language::current());
    return localizedFormat(u"%@, %@ percent used, %@ percent of the window elapsed, %@",
                           {codex_usage_window::durationLabel(window),
                            codex_usage_percent::digits(window.usedFraction),
                            codex_usage_percent::digits(window.elapsedFraction(now)),
                            locale.toLower(window.paceText(now))});
}

double laneHeight(double lanesHeight, double laneSpacing, qsizetype windowCount)
{
    // No windows counts as one, which avoids a division by zero. Three lanes in 100 points with
    // gaps of 2 get (100 - 4) / 3 = 32 each; when the gaps alone exceed the height, the result is
    // 0.
    const double n = double(std::max<qsizetype>(windowCount, 1));
    const double height = (lanesHeight - laneSpacing * (n - 1)) / n;
    return std::isfinite(height) ? std::max(height, 0.0) : 0.0;
}

} // namespace codex_pace_lanes

CodexPaceLanesLayout codexPaceLanesLayout(const CodexPaceLanesInput& input, const VelmoraWidgetColorPreferences& colors)
{
    CodexPaceLanesLayout layout;
    const QList<CodexUsageWindow>& windows = input.snapshot.windows;
    const CodexUsagePresentation presentation = input.presentation;
    layout.metrics = codexPaceLanesMetrics(presentation, windows.size());
    layout.overPaceCount = codex_pace_lanes::overPaceCount(input.snapshot, input.clockNow);
    layout.summaryText = codex_pace_lanes::summaryText(layout.overPaceCount);
    layout.summaryColor = layout.overPaceCount > 0 ? colors.overPaceDisplayColor() : VelmoraSystemColor::green();

    const CodexPaceLanesMetrics& m = layout.metrics;
    // Inline lanes carry label, bar and value side by side, so they skip the height test below and
    // leave rowToBarSpacing at 0.
    const bool inlineBars = presentation == CodexUsagePresentation::homeMedium && windows.size() > 3;
    const double height = codex_pace_lanes::laneHeight(input.lanesHeight, m.laneSpacing, windows.size());
    double y = 0;
    for (const CodexUsageWindow& window : windows) {
        CodexPaceLaneContent lane;
        lane.id = window.id();
        lane.label = m.shortTexts ? codex_usage_horizon::shortLabel(window.horizon)
                                  : codex_usage_window::durationLabel(window);
        lane.color = codex_usage_window::paceColor(window, input.clockNow, colors);
        lane.accessibilitySummary = codex_pace_lanes::laneAccessibilitySummary(window, input.clockNow);
        lane.y = y;
        lane.height = height;
        lane.markerWidth = m.markerWidth;
        lane.usedFraction = window.usedFraction;
        lane.elapsedFraction = window.elapsedFraction(input.clockNow);
        if (inlineBars) {
            lane.arrangement = CodexPaceLaneArrangement::inlineBar;
            lane.label = codex_usage_window::durationLabel(window);
            lane.valueText = codex_pace_lanes::inlinePaceText(window, input.clockNow);
            lane.barHeight = kPaceLaneInlineBarHeight;
        } else {
            lane.valueText = m.shortTexts ? codex_pace_lanes::shortPaceText(window, input.clockNow)
                                          : window.paceText(input.clockNow);
            // The height is the same for each lane, so a layout is either all full or all reduced.
            // In the medium widget a full lane needs 14 + 4 + 15 = 33 points at the default line
            // height.
            const bool fullFits = input.labelLineHeight + m.fullRowToBarSpacing + m.fullBarHeight <= height;
            lane.arrangement = fullFits ? CodexPaceLaneArrangement::full : CodexPaceLaneArrangement::reduced;
            lane.rowToBarSpacing = fullFits ? m.fullRowToBarSpacing : m.reducedRowToBarSpacing;
            lane.barHeight = fullFits ? m.fullBarHeight : m.reducedBarHeight;
        }
        layout.lanes.append(lane);
        // The gap is added after each lane, so heights of 32 with gaps of 2 put the lanes at 0, 34
        // and 68.
        y += height + m.laneSpacing;
    }
    return layout;
}

} // namespace velmora
