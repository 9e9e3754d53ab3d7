/*
 * Works out what the two compact slots show for a usage surface: a glyph with its drawing data on
 * the leading side, a number on the trailing side. Both functions start alike, choosing a drawing
 * time from the surface kind and state and falling back to an unavailable snapshot when the state
 * has no usage. Two times run through the code and must not be swapped: the drawing time decides
 * availability and the calendar date, the clock's present decides elapsed shares and pace colours.
 * Both sides use the same window choices, so that glyph and number describe the same allowance.
 */
#include "VelmoraRelay/usage_views/codex_usage_compact_island.h"

#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"
#include "VelmoraRelay/usage_views/usage_views_locale.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velmora {

using Kind = VelmoraSurfaceSemanticContract;
using Glyph = CodexUsageCompactGlyph;

QString rawValue(CodexUsageCompactGlyph glyph)
{
    switch (glyph) {
    case Glyph::warning: return QStringLiteral("warning");
    case Glyph::paceLanes: return QStringLiteral("paceLanes");
    case Glyph::runway: return QStringLiteral("runway");
    case Glyph::percentSymbol: return QStringLiteral("percentSymbol");
    case Glyph::orbitRings: return QStringLiteral("orbitRings");
    case Glyph::rationGrid: return QStringLiteral("rationGrid");
    case Glyph::dayBars: return QStringLiteral("dayBars");
    case Glyph::monthGlyph: return QStringLiteral("monthGlyph");
    case Glyph::calendarSymbol: return QStringLiteral("calendarSymbol");
    case Glyph::chartSymbol: return QStringLiteral("chartSymbol");
    }
    // Reached just for a value outside the enumerators. The switch has no default, which lets a
    // compiler that checks switches point out an enumerator added without a name here.
    return {};
}

namespace {

// Limited to 0 ... 1; a negative or undefined share is 0.
double unit(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }


// Availability depends on the moment asked about, so callers pass the drawing time and not the
// clock's present.
bool hasUsageAt(const CodexUsageSnapshot& snapshot, std::int64_t t)
{
    return codex_usage_availability::hasUsage(snapshot.effectiveAvailability(t));
}

} // namespace

namespace codex_usage_compact_island {

CodexUsageSnapshot usageSnapshot(const VelmoraContentState& state, std::int64_t now)
{
    if (state.usage)
        return *state.usage;
    return CodexUsageSnapshot::unavailable(QStringLiteral("Waiting for live usage."), now);
}

std::int64_t drawingEpochSeconds(VelmoraSurfaceSemanticContract kind, const VelmoraContentState& state, std::int64_t tick)
{
    // The heat map is tested before the sample, so a sample shown as a heat map follows the
    // presentation clock as well.
    if (kind == Kind::billingHeatmap)
        return state.effectivePresentationEpochSeconds(tick);
    if (state.usage && state.usage->isSample)
        return state.usage->generatedAtEpochSeconds;
    return tick;
}

std::optional<CodexUsageWindow> primaryWindow(const CodexUsageSnapshot& snapshot)
{
    return codex_usage_snapshot::primaryWindow(snapshot);
}

// With 0.4 used and 0.6 elapsed the rounded counts are 4 and 5: four cells are 1, the fifth is 0
// and the last four are 2. Without a window the cells stay 0, the same value as elapsed but
// unused.
std::array<int, 9> rationCells(const std::optional<CodexUsageWindow>& primary, std::int64_t clockNow)
{
    std::array<int, 9> cells{};
    if (!primary)
        return cells;
    // Shares outside 0 ... 1 fill no more than the nine cells (and none below 0).
    const auto ninths = [](double share) {
        // The clamp comes before the conversion because turning an infinite or huge double into an
        // int is undefined. It keeps the result within -9 ... 18, which the loop below handles
        // without further checks. Not-a-number is tested separately since a clamp does not remove
        // it.
        const double n = std::isnan(share) ? 0.0 : std::round(std::clamp(share, -1.0, 2.0) * 9);
        return int(n);
    };
    const int used = ninths(primary->usedFraction);
    const int elapsed = ninths(primary->elapsedFraction(clockNow));
    // The used test comes first, so usage ahead of time covers the elapsed cells and no 0 appears.
    for (int i = 0; i < 9; ++i)
        cells[i] = i < used ? 1 : i < elapsed ? 0 : 2;
    return cells;
}

QString remainingText(const std::optional<CodexUsageWindow>& window)
{
    if (!window)
        return QString(QChar(0x2013));
    const double used = window->usedFraction;
    // A used share of 0.35 leaves 65, and 1.3 leaves 0 instead of a negative number. A used share
    // that is not a number also reads as 0 left, not as a full allowance.
    return codex_usage_percent::digits(std::isnan(used) ? 0.0 : std::max(1 - used, 0.0));
}

QString accessibilityValue(const std::optional<CodexUsageWindow>& window)
{
    if (!window)
        return localizedText(u"Usage unavailable");
    return localizedFormat(u"%@ percent remaining", {remainingText(window)});
}

} // namespace codex_usage_compact_island

// Fills in the fields of the chosen glyph and leaves the others at their defaults, so `glyph` has
// to be read before the rest. A kind whose data is missing falls back to the warning glyph, apart
// from the heat map, which falls back to a calendar symbol.
CodexUsageCompactLeadingContent codexUsageCompactLeading(const CodexUsageCompactInput& input,
                                                         const VelmoraWidgetColorPreferences& colors)
{
    namespace island = codex_usage_compact_island;
    CodexUsageCompactLeadingContent c;
    const Kind kind = input.descriptor.semanticContract;
    const std::int64_t t = island::drawingEpochSeconds(kind, input.state, input.tickEpochSeconds);
    const std::int64_t now = input.clockNowEpochSeconds;
    const CodexUsageSnapshot snapshot = island::usageSnapshot(input.state, now);
    c.accessibilityLabel = input.descriptor.displayName;
    c.accessibilityValue = billingDateText(t, true, applicationLocale());
    // The date text is set for every kind, but the element is exposed to accessibility for the
    // heat map alone.
    c.accessibilityHidden = kind != Kind::billingHeatmap;
    const auto warning = [&c] {
        c.glyph = Glyph::warning;
        c.symbolName = QStringLiteral("exclamationmark.circle");
    };
    // This comes before the switch, so the heat map and the symbol kinds also show the warning
    // when there is no usage at the drawing time.
    if (!hasUsageAt(snapshot, t)) {
        warning();
        return c;
    }
    const std::optional<CodexUsageWindow> primary = island::primaryWindow(snapshot);
    switch (kind) {
    case Kind::paceCompare: {
        c.glyph = Glyph::paceLanes;
        // At most three lanes: four or more windows are cut to the first three, fewer are taken as
        // they are.
        const qsizetype count = snapshot.windows.size() >= 4 ? 3 : snapshot.windows.size();
        for (qsizetype i = 0; i < count; ++i) {
            const CodexUsageWindow& w = snapshot.windows[i];
            const double width = 22;
            // The marker's left edge stops one point short of the lane's end, so it stays visible
            // when the window is over: an elapsed share of 1 gives 21, not 22. Half used gives a
            // fill of 11.
            c.lanes.append({width * unit(w.usedFraction), std::min(width * unit(w.elapsedFraction(now)), width - 1),
                            codex_usage_window::paceColor(w, now, colors)});
        }
        break;
    }
    case Kind::runway:
        if (!primary) {
            warning();
            break;
        }
        c.glyph = Glyph::runway;
        c.usedFraction = primary->usedFraction;
        c.elapsedFraction = primary->elapsedFraction(now);
        // The same rule as `codex_runway_curve::projectedFraction`; the two must stay in step or
        // the glyph and the full chart would show different projections. The shares are passed on
        // uncapped.
        c.projectedFraction = c.elapsedFraction > 0 ? c.usedFraction / c.elapsedFraction : c.usedFraction;
        c.strokeColor = codex_usage_window::paceColor(*primary, now, colors);
        break;
    case Kind::resetProjection:
        c.glyph = Glyph::percentSymbol;
        c.symbolName = QStringLiteral("percent");
        c.strokeColor = colors.usageDisplayColor();
        break;
    case Kind::orbitBudget: {
        c.rings = codex_usage_snapshot::orbitBudgetRings(snapshot);
        // One ring with a used share is enough to draw them. Otherwise the rings are cleared, so
        // that the warning glyph does not carry ring data along.
        if (std::none_of(c.rings.cbegin(), c.rings.cend(), [](const CodexOrbitBudgetRing& r) { return r.usedFraction.has_value(); })) {
            c.rings.clear();
            warning();
            break;
        }
        c.glyph = Glyph::orbitRings;
        // Thinner lines and gaps make room for a fourth ring: 4 × (1.8 + 0.6) = 9.6 points of
        // radius, close to the 3 × (2.35 + 0.8) = 9.45 of three rings.
        c.ringLineWidth = c.rings.size() <= 3 ? 2.35 : 1.8;
        c.ringSpacing = c.rings.size() <= 3 ? 0.8 : 0.6;
        break;
    }
    case Kind::rationGrid:
        c.glyph = Glyph::rationGrid;
        c.rationCells = island::rationCells(primary, now);
        break;
    case Kind::dailyBudget:
    case Kind::sevenDayAllowance: {
        // Seven bars stand for the days of a week, so the week window is asked for directly and no
        // other window replaces it.
        const std::optional<CodexUsageWindow> week = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::week);
        if (!week) {
            warning();
            break;
        }
        c.glyph = Glyph::dayBars;
        // `std::max` below would hand a not-a-number first argument straight through, so it is
        // replaced here.
        const double used = std::isnan(week->usedFraction) ? 0.0 : week->usedFraction;
        const double elapsed = week->elapsedFraction(now);
        for (int i = 0; i < 7; ++i) {
            // The week's share is spread over the bars from the left. 0.4 used is 2.8 days:
            // heights 20, 20, 16 and then 0. With 0.3 elapsed, or 2.1 days, the third bar has 0.8
            // used against 0.1 elapsed and takes the over-pace colour, while the first two are
            // equal and keep the usage colour.
            const double u = std::min(std::max(used * 7 - i, 0.0), 1.0);
            const double e = std::min(std::max(elapsed * 7 - i, 0.0), 1.0);
            c.dayBars.append({u * 20, u > 0 ? (u > e ? colors.overPaceDisplayColor() : colors.usageDisplayColor()) : QColor()});
        }
        break;
    }
    case Kind::billingHeatmap:
        // A single day with either kind of figure is enough for the month glyph.
        if (std::any_of(snapshot.billingDays.cbegin(), snapshot.billingDays.cend(),
                        [](const CodexUsageDay& d) { return d.actualFraction || d.tokenCount; })) {
            c.glyph = Glyph::monthGlyph;
            c.month = CodexBillingHeatmapCalendar::make(snapshot.billingDays, snapshot.generatedAtEpochSeconds, t);
        } else {
            c.glyph = Glyph::calendarSymbol;
            c.symbolName = QStringLiteral("calendar");
        }
        break;
    default:
        c.glyph = Glyph::chartSymbol;
        c.symbolName = QStringLiteral("chart.bar.fill");
        break;
    }
    return c;
}

CodexUsageCompactTrailingContent codexUsageCompactTrailing(const CodexUsageCompactInput& input,
                                                           const VelmoraWidgetColorPreferences& colors)
{
    namespace island = codex_usage_compact_island;
    CodexUsageCompactTrailingContent c;
    const Kind kind = input.descriptor.semanticContract;
    const std::int64_t t = island::drawingEpochSeconds(kind, input.state, input.tickEpochSeconds);
    const std::int64_t now = input.clockNowEpochSeconds;
    const CodexUsageSnapshot snapshot = island::usageSnapshot(input.state, now);
    const QLocale locale = applicationLocale();
    c.accessibilityLabel = input.descriptor.displayName;
    // Returns before availability is looked at, so the day of the month appears even without any
    // usage.
    if (kind == Kind::billingHeatmap) {
        c.isDayOfMonth = true;
        c.pointSize = 13;
        // Integer division rounds towards zero, which would put times before 1970 a day late, so
        // negative times are rounded down by hand: -1 gives day -1, and so does -86400. Day 0
        // becomes 1 January 1970, counted in UTC.
        const std::int64_t day = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
        c.text = locale.toString(QDate::fromJulianDay(2440588 + day).day());
        c.color = VelmoraSystemColor::white();
        c.accessibilityTextLabel = input.descriptor.displayName;
        c.accessibilityValue = billingDateText(t, false, locale);
        return c;
    }
    std::optional<CodexUsageWindow> window;
    // `window` stays empty without usage at the drawing time, and also when a weekly kind has no
    // week window. Number, colour and accessibility value then take their fallbacks from that one
    // empty value.
    if (hasUsageAt(snapshot, t))
        window = kind == Kind::dailyBudget || kind == Kind::sevenDayAllowance
                     ? codex_usage_snapshot::window(snapshot, CodexUsageHorizon::week)
                     : island::primaryWindow(snapshot);
    const bool stale = snapshot.effectiveAvailability(t) == CodexUsageAvailability::stale;
    const QString remaining = island::remainingText(window);
    c.text = (input.showsStaleIndicator && stale ? QStringLiteral("\u25F7 ") : QString()) + remaining;
    c.color = window ? codex_usage_window::paceColor(*window, now, colors) : srgbColor(1, 1, 1, 0.55);
    // Staleness is always put into words here, even where `showsStaleIndicator` is off and the
    // visible text has no mark.
    c.accessibilityTextLabel =
        stale ? codex_usage_snapshot::lastKnownText(snapshot, t) + QStringLiteral(", ") + remaining : remaining;
    c.accessibilityValue = island::accessibilityValue(window);
    return c;
}

} // namespace velmora
