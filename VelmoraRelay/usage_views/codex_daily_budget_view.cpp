/*
 * Computes what the daily budget view shows: day columns with their bar inputs, the pace against
 * the weekly allowance, and a footer worded and laid out for each presentation.
 * codexDailyBudgetContent does the work in order, first metrics and colours, then columns, then
 * captions, and last the footer, whose stacking depends on the captions already set.
 * codexDailyBudgetMap and codexDailyBudgetColumnList then turn the finished content into values
 * for QML. No state outlives a call; current times, zone, width and text measuring are passed in,
 * and only the locale is fetched from the application.
 */
#include "VelmoraRelay/usage_views/codex_daily_budget_view.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_time_of_day.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"
#include "VelmoraRelay/usage_views/usage_views_locale.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velmora {

using Presentation = CodexUsagePresentation;

CodexDailyBudgetMetrics codexDailyBudgetMetrics(CodexUsagePresentation p)
{
    CodexDailyBudgetMetrics m;
    m.compact = codex_usage_presentation::isCompact(p);
    m.outerSpacing = m.compact ? 2 : 7;
    // Only the small widget and the lock screen reserve a height for the bars; 0 sets no minimum
    // for the others.
    m.minimumBarRowHeight = p == Presentation::homeSmall ? 28 : p == Presentation::lockScreen ? 78 : 0;
    m.columnGap = m.compact ? 3 : 5;
    m.labelSpacing = m.compact ? 2 : 3;
    m.labelPointSize = p == Presentation::homeSmall ? 9 : 11;
    // A factor below 1 lets the label shrink: in the small widget 9 points times 0.65 gives the
    // 5.85 point minimum that codexDailyBudgetMap publishes. A factor of 1 makes the minimum equal
    // to the normal size.
    m.labelMinimumScaleFactor = p == Presentation::homeSmall ? 0.65 : 1;
    m.labelKeepsIdealWidth = p != Presentation::homeSmall && p != Presentation::lockScreen;
    m.cornerRadius = m.compact ? 3 : 5;
    m.paceLineHeight = m.compact ? 1 : 1.25;
    return m;
}

namespace codex_daily_budget_view {

// The preview wins over the payload, and the payload over the stored setting. A payload that is
// present is used even when its text is empty or unknown; the stored value is not consulted then.
VelmoraWeeklyBudgetBarStyle resolvedBarStyle(const std::optional<VelmoraWeeklyBudgetBarStyle>& preview,
                                             const std::optional<QString>& payload, const QString& stored)
{
    if (preview)
        return *preview;
    return velmora_weekly_budget_bar_style::resolved(payload ? *payload : stored);
}

// Places a time within a calendar day, or returns nothing when the segment does not hold it.
// Membership goes by the segment's own bounds but the fraction by the whole day, so a segment that
// starts at noon of a 24-hour day has its 18:00 marker at 0.75, not 0.5.
std::optional<double> markerFraction(std::optional<std::int64_t> t, const CodexDailyBudgetSegment& s)
{
    // The end is exclusive, so a time on the border of two adjoining segments is marked once, in
    // the later one. The last test rules out a day of no length before the division.
    if (!t || *t < s.startsAtEpochSeconds || *t >= s.endsAtEpochSeconds
        || s.calendarDayStartsAtEpochSeconds >= s.calendarDayEndsAtEpochSeconds)
        return std::nullopt;
    return double(*t - s.calendarDayStartsAtEpochSeconds)
           / double(s.calendarDayEndsAtEpochSeconds - s.calendarDayStartsAtEpochSeconds);
}

// The share of the week allowed by now minus the share used: positive means room to spare,
// negative means usage is ahead. The allowance comes from weighted time in circadian mode, else
// from plain elapsed time, else from the fraction stored in the window.
double paceHeadroom(const CodexUsageWindow& week, std::int64_t now, bool circadian, const QTimeZone& timeZone)
{
    const std::int64_t r = week.resetAtEpochSeconds;
    double allowed = 0;
    if (circadian) {
        const std::int64_t minutes = week.durationMinutes.value_or(CodexUsageWindow::kDefaultWeekDurationMinutes);
        // A runaway duration is kept to what the calendar can hold.
        const std::int64_t length = std::max<std::int64_t>(std::clamp<std::int64_t>(minutes, 0, 1'000'000'000) * 60, 1);
        const std::int64_t s = r - length;
        if (s < r) {
            // Holding now between start and reset gives an allowance of 0 before the window opens
            // and 1 after it has reset.
            const std::int64_t n = std::min(std::max(now, s), r);
            const double total = circadianWeightedSeconds(s, r, timeZone);
            // When the weighting gives the window no seconds at all, plain elapsed time takes
            // over, which avoids dividing by zero.
            allowed = total > 0 ? std::clamp(circadianWeightedSeconds(s, n, timeZone) / total, 0.0, 1.0)
                                : double(n - s) / double(r - s);
        }
    } else if (week.durationMinutes && *week.durationMinutes >= 1 && *week.durationMinutes <= 10080 && now < r) {
        const double length = double(*week.durationMinutes) * 60;
        // Same as time since the window's start over its length: a seven-day window with 302400
        // seconds to go gives 302400 / 604800 = 0.5, and with 0.3 used the headroom is 0.2.
        allowed = std::clamp((double(now) + length - double(r)) / length, 0.0, 1.0);
    } else {
        allowed = week.observedElapsedFraction;
    }
    // NaN needs its own test because std::clamp would return it unchanged.
    allowed = std::isnan(allowed) ? 0.0 : std::clamp(allowed, 0.0, 1.0);
    return allowed - week.usedFraction;
}

} // namespace codex_daily_budget_view

namespace {


QString upper(const QString& text) { return applicationLocale().toUpper(text); }

QString dateText(std::int64_t t, QStringView skeleton, const QTimeZone& zone)
{
    return locale_format::dateText(t, skeleton, applicationLocale(), zone);
}

// The percent digits of a share, or "—" for one that has none.
QString percentDigits(double fraction) { return codex_usage_percent::digits(fraction); }

} // namespace

CodexDailyBudgetContent codexDailyBudgetContent(const CodexDailyBudgetViewInput& input,
                                                const VelmoraWidgetColorPreferences& colors,
                                                const VelmoraHeaderTextWidth& textWidth)
{
    namespace view = codex_daily_budget_view;
    CodexDailyBudgetContent c;
    const Presentation p = input.presentation;
    c.metrics = codexDailyBudgetMetrics(p);
    c.usageColor = colors.usageDisplayColor();
    c.paceColor = colors.paceDisplayColor();
    c.resetColor = c.usageColor;
    // The alpha is set on the copy, so usageColor itself stays opaque or not as the preferences
    // gave it.
    c.resetColor.setAlphaF(0.82f);
    const std::optional<CodexUsageWindow> week = codex_usage_snapshot::window(input.snapshot, CodexUsageHorizon::week);
    // Without a week window only the metrics and the colours above are filled; everything else
    // keeps its default and there are no columns.
    if (!week)
        return c;

    c.barStyle = view::resolvedBarStyle(input.previewBarStyle, input.payloadBarStyleRawValue, input.barStyleRaw);
    // The label layout follows from the presentation alone; each presentation other than the
    // island and the lock screen stacks weekday over day.
    c.labelLayout = p == Presentation::dynamicIsland ? CodexDailyBudgetLabelLayout::oneLine
                    : p == Presentation::lockScreen  ? CodexDailyBudgetLabelLayout::spread
                                                     : CodexDailyBudgetLabelLayout::stacked;

    // Day columns.
    const QList<CodexDailyBudgetSegment> segments = week->dailyBudgetSegments(input.nowEpochSeconds, input.timeZone);
    if (p == Presentation::homeSmall) {
        const double n = double(segments.size());
        // Shares out the width left after the gaps: 150 points and 7 days give (150 - 18) / 7,
        // about 18.86. The inner limits cover an empty list, which would otherwise count a
        // negative gap and divide by zero. The floor of 1 also keeps hasFixedColumnWidth true in
        // the map. The gap of 3 is written out here, so a change to columnGap does not reach it.
        c.columnWidth = std::max((std::max(input.width, 0.0) - 3 * std::max(n - 1, 0.0)) / std::max(n, 1.0), 1.0);
    }
    const bool narrow = p == Presentation::homeSmall || p == Presentation::dynamicIsland || p == Presentation::lockScreen;
    const QColor resetLine =
        VelmoraWidgetColorPreferences::color(VelmoraWidgetColorPreferences::legibleColorValue(colors.resetLine));
    const QLocale locale = applicationLocale();
    for (const CodexDailyBudgetSegment& segment : segments) {
        CodexDailyBudgetColumn column;
        const std::int64_t day = segment.calendarDayStartsAtEpochSeconds;
        column.id = segment.id();
        column.weekdayText = upper(dateText(day, narrow ? u"EEEEE" : u"EEE", input.timeZone));
        if (p == Presentation::homeSmall) {
            // The day's start must be read in the zone that cut the segments; in another zone that
            // instant can fall on the neighbouring date and number the column wrongly.
            const int dayOfMonth = QDateTime::fromSecsSinceEpoch(day, input.timeZone).date().day();
            QLocale plain = locale;
            plain.setNumberOptions(QLocale::OmitGroupSeparator);
            column.dayText = plain.toString(dayOfMonth);
        } else {
            column.dayText = dateText(day, u"d", input.timeZone);
        }
        // Built for each column whatever the layout, so the view can pick between this and the
        // separate texts without new content.
        column.oneLineText = localizedFormat(u"%@ %@", {column.weekdayText, column.dayText});
        column.labelColor = segment.isCurrent ? VelmoraSystemColor::white() : srgbColor(1, 1, 1, 0.46);

        CodexDailyBudgetBarInput& bar = column.bar;
        bar.segment = segment;
        bar.cornerRadius = c.metrics.cornerRadius;
        // Over pace is decided day by day, and a day exactly on pace keeps the usage colour.
        bar.fillColor = segment.usageFraction > segment.elapsedFraction ? colors.overPaceDisplayColor() : c.usageColor;
        bar.paceLineHeight = c.metrics.paceLineHeight;
        bar.boundaryLineHeight = 1;
        bar.currentOutlineWidth = 1;
        bar.showsCurrentOutline = false;
        bar.usesCircadianPresentation = input.circadianAllowanceEnabled;
        bar.barStyle = c.barStyle;
        bar.usesResetAwareCorners = true;
        // Both reset markers are resolved per segment and stay empty in a column that does not
        // contain their time. The credit expiry below is handed on as a plain time instead.
        bar.expectedResetBottomFraction = view::markerFraction(input.expectedResetEpochSeconds, segment);
        bar.bankedResetBottomFraction = view::markerFraction(input.bankedResetEpochSeconds, segment);
        bar.creditExpiryEpochSeconds = input.creditExpiryEpochSeconds;
        bar.timeZone = input.timeZone;
        bar.resetLineColor = resetLine;
        bar.usageColor = c.usageColor;
        bar.paceColor = c.paceColor;
        c.columns.append(column);
    }

    // Caption values.
    const double u = week->usedFraction;
    const QString used = percentDigits(u);
    // A NaN share counts as nothing left, and usage beyond the limit also shows 0 instead of a
    // negative share.
    const QString remaining = percentDigits(std::isnan(u) ? 0.0 : std::max(1 - u, 0.0));
    // Must precede the label, which is worded from this value; the footer code further down then
    // measures that label.
    c.paceHeadroom = view::paceHeadroom(*week, input.nowEpochSeconds, input.circadianAllowanceEnabled, input.timeZone);
    // Removes the exact text " PACE" to shorten the label; a label without it, such as a
    // translated one, passes through unchanged.
    c.paceLabel = paceDeltaLabel(c.paceHeadroom).remove(QStringLiteral(" PACE"));
    c.paceStateColor = codex_usage_window::paceColor(*week, input.nowEpochSeconds, colors);
    const QString resetWeekdayTime =
        localizedFormat(u"RST %@", {upper(dateText(week->resetAtEpochSeconds, u"EEEjmm", input.timeZone))});
    const QString updateTime = localizedFormat(
        u"UPD %@", {upper(dateText(input.snapshot.generatedAtEpochSeconds, u"jmm", input.timeZone))});
    c.updateAccessibleText = updatedAtText(input.snapshot.generatedAtEpochSeconds, input.timeZone);
    const QColor dim = srgbColor(1, 1, 1, 0.62);
    const double width = std::max(input.width, 0.0);
    // Measures at 11 points, so the stacking choices hold only for text drawn at that size.
    // Without a measuring function each text counts as 0 wide and only markers and gaps can force
    // stacking.
    const auto measure = [&](const QString& text) { return textWidth ? textWidth(text, 11) : 0.0; };
    // The pace chip is its marker, a gap of 3 and the label: a marker of 8 and a label of 40 take
    // 51. The label is read when the function is called, so it has to be in its final form by
    // then.
    const auto chipWidth = [&](double marker) { return marker + 3 + measure(c.paceLabel); };

    c.showsHeader = p == Presentation::lockScreen;
    c.headerTitle = input.title;
    c.headerLeftText = localizedFormat(u"%@%% left", {remaining});
    c.usedColor = dim;
    // The default reset text, weekday and time; the two large widgets replace it below with one
    // that also names the day of the month.
    c.resetText = resetWeekdayTime;

    switch (p) {
    case Presentation::lockScreen: {
        c.footerKind = CodexDailyBudgetFooterKind::lockScreen;
        // Staleness is judged by the freshness clock, not by the time that drives the pace, and
        // the age shown must use that same clock to agree with it. A stale snapshot shows how long
        // ago it was made; a fresh one shows its clock time.
        const bool stale = input.snapshot.effectiveAvailability(input.freshnessNowEpochSeconds) == CodexUsageAvailability::stale;
        c.updateText = stale ? localizedFormat(u"UPD %@", {upper(relativeAgoText(input.snapshot.generatedAtEpochSeconds,
                                                                                   input.freshnessNowEpochSeconds))})
                             : updateTime;
        c.showsUpdateLine = true;
        break;
    }
    case Presentation::homeMedium:
        c.footerKind = CodexDailyBudgetFooterKind::homeMedium;
        c.usedText = localizedFormat(u"%@%% USED", {used});
        c.chipMarkerWidth = 8;
        c.chipMarkerHeight = 1;
        break;
    case Presentation::homeSmall: {
        c.footerKind = CodexDailyBudgetFooterKind::standard;
        c.footerSpacing = 4;
        c.footerLine1Tracking = 0.35;
        c.usedText = localizedFormat(u"%@%% used", {used});
        // Lower-cased by the locale's rules, to match the lower-case used text of this
        // presentation.
        const QString suffix = locale.toLower(c.paceLabel);
        const QString separate = localizedFormat(u"— %@", {suffix});
        // The used text and the suffix apart when both fit side by side, else as one text.
        c.line1Stacked = measure(c.usedText) + 2 + 2 + measure(separate) > width;
        // The joined form starts with a space because it follows the used text directly. A suffix
        // that is not empty is also what makes the map show it and hide the chip line.
        c.smallPaceSuffix = c.line1Stacked ? localizedFormat(u" — %@", {suffix}) : separate;
        break;
    }
    case Presentation::homeLarge:
    case Presentation::homeExtraLarge:
    case Presentation::dynamicIsland: {
        c.footerKind = CodexDailyBudgetFooterKind::standard;
        const bool island = p == Presentation::dynamicIsland;
        c.footerSpacing = island ? 4 : 7;
        c.footerLine1Tracking = island ? 0.35 : 0.6;
        // The island puts the share left into usedText, in the usage colour; the large widgets put
        // the share used there, dimmed.
        c.usedText = island ? localizedFormat(u"%@%% LEFT", {remaining}) : localizedFormat(u"%@%% USED", {used});
        c.usedColor = island ? c.usageColor : dim;
        // Used text, a gap of 6, a separator of 4, another gap of 6 and the chip must fit in one
        // row. Texts of 60 and 50 with a marker of 10 need 60 + 16 + 63 = 139.
        c.line1Stacked = measure(c.usedText) + 6 + 4 + 6 + chipWidth(c.chipMarkerWidth) > width;
        // The island has no second footer line, so its update text and line2Stacked are left
        // alone.
        if (!island) {
            c.showsUpdateLine = true;
            c.updateText = updateTime;
            // Has to be set before the measurement below, since the added day of the month makes
            // the text longer.
            c.resetText = localizedFormat(u"RST %@", {upper(dateText(week->resetAtEpochSeconds, u"EEEdjmm", input.timeZone))});
            c.line2Stacked = measure(c.updateText) + 6 + 2 + 6 + measure(c.resetText) > width;
        }
        break;
    }
    }

    // The legend depends only on a banked reset being given, not on its marker falling inside a
    // visible day. The small widget leaves it out.
    c.showsBankedLegend = p != Presentation::homeSmall && input.bankedResetEpochSeconds.has_value();
    c.bankedLegendText = localizedText(u"Banked reset credit");
    c.bankedLegendHint = localizedText(u"Adds a banked reset credit; usage changes only when redeemed.");
    c.bankedLegendColor = codexBankedResetColor();
    return c;
}

namespace {

// The names are what QML compares against, so they must change together with the QML. A value
// outside the enumeration is reported as stacked.
QString labelLayoutName(CodexDailyBudgetLabelLayout layout)
{
    switch (layout) {
    case CodexDailyBudgetLabelLayout::oneLine: return QStringLiteral("oneLine");
    case CodexDailyBudgetLabelLayout::spread: return QStringLiteral("spread");
    case CodexDailyBudgetLabelLayout::stacked: break;
    }
    return QStringLiteral("stacked");
}

// Standard is the fallback name here, in the same way as stacked is for the labels.
QString footerKindName(CodexDailyBudgetFooterKind kind)
{
    switch (kind) {
    case CodexDailyBudgetFooterKind::lockScreen: return QStringLiteral("lockScreen");
    case CodexDailyBudgetFooterKind::homeMedium: return QStringLiteral("homeMedium");
    case CodexDailyBudgetFooterKind::standard: break;
    }
    return QStringLiteral("standard");
}

} // namespace

// Flattens the content for QML and derives the switches that the bindings would otherwise work out
// themselves. The chip line and the small suffix exclude each other through smallPaceSuffix, and
// the second line needs both an update line and the standard footer, so the lock screen's update
// line does not turn it on. A stacked line gets 1 grid column, an unstacked one 3.
QVariantMap codexDailyBudgetMap(const CodexDailyBudgetContent& c)
{
    const CodexDailyBudgetMetrics& m = c.metrics;
    const bool stacked = c.labelLayout == CodexDailyBudgetLabelLayout::stacked;
    return {
        {QStringLiteral("outerSpacing"), m.outerSpacing},
        {QStringLiteral("minimumBarRowHeight"), m.minimumBarRowHeight},
        // What a bar asks for when nothing else sets its height (the island).
        {QStringLiteral("barIdealHeight"), 10.0},
        {QStringLiteral("columnGap"), m.columnGap},
        {QStringLiteral("labelSpacing"), m.labelSpacing},
        {QStringLiteral("labelPointSize"), m.labelPointSize},
        {QStringLiteral("labelMinimumPointSize"), m.labelPointSize * m.labelMinimumScaleFactor},
        {QStringLiteral("labelLayout"), labelLayoutName(c.labelLayout)},
        {QStringLiteral("labelStacked"), stacked},
        {QStringLiteral("labelOneLine"), c.labelLayout == CodexDailyBudgetLabelLayout::oneLine},
        {QStringLiteral("labelSpread"), c.labelLayout == CodexDailyBudgetLabelLayout::spread},
        {QStringLiteral("hasFixedColumnWidth"), c.columnWidth > 0},
        {QStringLiteral("columnWidth"), c.columnWidth},
        // Columns without a fixed width share the row equally.
        {QStringLiteral("columnPreferredWidth"), c.columnWidth > 0 ? c.columnWidth : 1.0},
        {QStringLiteral("barStyle"), rawValue(c.barStyle)},
        {QStringLiteral("paceHeadroom"), c.paceHeadroom},
        {QStringLiteral("paceLabel"), c.paceLabel},
        {QStringLiteral("paceColor"), c.paceColor},
        {QStringLiteral("usageColor"), c.usageColor},
        {QStringLiteral("resetColor"), c.resetColor},
        {QStringLiteral("showsHeader"), c.showsHeader},
        {QStringLiteral("headerTitle"), c.headerTitle},
        {QStringLiteral("headerLeftText"), c.headerLeftText},
        {QStringLiteral("headerLeftColor"), c.paceStateColor},
        {QStringLiteral("footerKind"), footerKindName(c.footerKind)},
        {QStringLiteral("isLockScreenFooter"), c.footerKind == CodexDailyBudgetFooterKind::lockScreen},
        {QStringLiteral("isMediumFooter"), c.footerKind == CodexDailyBudgetFooterKind::homeMedium},
        {QStringLiteral("isStandardFooter"), c.footerKind == CodexDailyBudgetFooterKind::standard},
        {QStringLiteral("showsSmallSuffix"), !c.smallPaceSuffix.isEmpty()},
        {QStringLiteral("showsChipLine"), c.footerKind == CodexDailyBudgetFooterKind::standard && c.smallPaceSuffix.isEmpty()},
        {QStringLiteral("footerSpacing"), c.footerSpacing},
        {QStringLiteral("footerLine1Tracking"), c.footerLine1Tracking},
        {QStringLiteral("usedText"), c.usedText},
        {QStringLiteral("usedColor"), c.usedColor},
        {QStringLiteral("chipMarkerWidth"), c.chipMarkerWidth},
        {QStringLiteral("chipMarkerHeight"), c.chipMarkerHeight},
        {QStringLiteral("smallPaceSuffix"), c.smallPaceSuffix},
        // The joined text shrinks to 40 % at most.
        {QStringLiteral("smallSuffixMinimumPointSize"), 11 * 0.4},
        {QStringLiteral("line1Stacked"), c.line1Stacked},
        {QStringLiteral("line1Columns"), c.line1Stacked ? 1 : 3},
        {QStringLiteral("line2Columns"), c.line2Stacked ? 1 : 3},
        {QStringLiteral("smallLineSpacing"), c.line1Stacked ? 0.0 : 2.0},
        {QStringLiteral("showsUpdateLine"), c.showsUpdateLine},
        {QStringLiteral("showsLine2"), c.showsUpdateLine && c.footerKind == CodexDailyBudgetFooterKind::standard},
        {QStringLiteral("updateText"), c.updateText},
        {QStringLiteral("updateAccessibleText"), c.updateAccessibleText},
        {QStringLiteral("updateColor"), srgbColor(1, 1, 1, 0.62)},
        {QStringLiteral("resetText"), c.resetText},
        {QStringLiteral("line2Stacked"), c.line2Stacked},
        {QStringLiteral("showsBankedLegend"), c.showsBankedLegend},
        {QStringLiteral("bankedLegendText"), c.bankedLegendText},
        {QStringLiteral("bankedLegendHint"), c.bankedLegendHint},
        {QStringLiteral("bankedLegendColor"), c.bankedLegendColor},
    };
}

QVariantList codexDailyBudgetColumnList(const CodexDailyBudgetContent& c)
{
    QVariantList list;
    for (const CodexDailyBudgetColumn& column : c.columns) {
        // Names end in the segment's index so that column, label and bar of one day share a
        // number, while id carries the segment's own identifier.
        const QString index = QString::number(column.bar.segment.index);
        // The bar's input travels as a nested map, built by the same function as in the split
        // view, so both views feed the bar item alike.
        list.append(QVariantMap{
            {QStringLiteral("id"), qint64(column.id)},
            {QStringLiteral("objectName"), QStringLiteral("dailyBudgetColumn_") + index},
            {QStringLiteral("labelObjectName"), QStringLiteral("dailyBudgetLabel_") + index},
            {QStringLiteral("barObjectName"), QStringLiteral("dailyBudgetBar_") + index},
            {QStringLiteral("weekdayText"), column.weekdayText},
            {QStringLiteral("dayText"), column.dayText},
            {QStringLiteral("oneLineText"), column.oneLineText},
            {QStringLiteral("labelColor"), column.labelColor},
            {QStringLiteral("isCurrent"), column.bar.segment.isCurrent},
            {QStringLiteral("bar"), codexDailyBudgetBarInputMap(column.bar)},
        });
    }
    return list;
}

} // namespace velmora
