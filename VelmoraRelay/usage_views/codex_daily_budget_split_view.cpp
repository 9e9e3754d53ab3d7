/*
 * Turns a usage snapshot into the texts, colours and bar inputs of the split weekly view, then
 * flattens them into the map and list that QML binds. codexDailyBudgetSplitContent picks the
 * metrics for the presentation, looks up the week window and adds one column per daily segment;
 * the two flattening functions only read that result. Nothing is kept between calls: time, zone
 * and colours arrive as arguments, and the locale comes from applicationLocale. Without a week
 * window the content ends after metrics and colours, so its texts and columns stay empty.
 */
#include "VelmoraRelay/usage_views/codex_daily_budget_split_view.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"
#include "VelmoraRelay/usage_views/usage_views_locale.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velmora {

using Presentation = CodexUsagePresentation;
using Arrangement = CodexDailyBudgetSplitArrangement;

// The braces fill the struct by position: arrangement, spacing, left width, percent point size,
// minimum bar height. Reordering the struct's fields would silently move these numbers; homeSmall,
// for instance, has a 48 wide left side, 22 point digits and bars at least 72 high.
CodexDailyBudgetSplitMetrics codexDailyBudgetSplitMetrics(CodexUsagePresentation p)
{
    switch (p) {
    case Presentation::homeSmall: return {Arrangement::compact, 7, 48, 22, 72};
    case Presentation::homeMedium: return {Arrangement::standard, 10, 82, 17, 48};
    case Presentation::homeLarge: return {Arrangement::standard, 10, 96, 22, 120};
    case Presentation::homeExtraLarge: return {Arrangement::standard, 10, 112, 26, 164};
    case Presentation::dynamicIsland: return {Arrangement::headed, 8, 76, 14, 18};
    // The lock screen leaves the switch for the final return, which also gives a defined result
    // for a value outside the enumeration.
    case Presentation::lockScreen: break;
    }
    return {Arrangement::headed, 10, 82, 17, 48};
}

namespace {


} // namespace

namespace codex_daily_budget_split_view {

QString weekdayInitial(std::int64_t dayStart, const QTimeZone& timeZone)
{
    const QLocale locale = applicationLocale();
    // Upper-casing comes before the cut because it can lengthen a text, as "ß" becomes "SS";
    // cutting first could return more than one letter.
    const QString narrow = locale.toUpper(locale_format::dateText(dayStart, u"EEEEE", locale, timeZone));
    // The first character as the reader sees it (a base letter with its marks).
    qsizetype end = narrow.isEmpty() ? 0 : 1;
    // A character beyond the basic plane takes two UTF-16 units, and keeping only the first would
    // leave half a surrogate pair. Testing end first also keeps at(0) from being read on an empty
    // text.
    if (end == 1 && narrow.at(0).isHighSurrogate() && narrow.size() > 1)
        end = 2;
    // An "E" followed by a combining acute accent moves end from 1 to 2, so the accent stays with
    // its letter.
    while (end < narrow.size() && narrow.at(end).isMark())
        ++end;
    return narrow.left(end);
}

QString paceDeltaCaption(const CodexUsageWindow& week, std::int64_t now)
{
    // Positive when usage runs ahead of time: 0.62 used at 0.50 elapsed gives 0.12, which reads
    // "12% OVER".
    const double d = week.usedFraction - week.elapsedFraction(now);
    const std::optional<std::int64_t> n = codex_usage_percent::wholePercent(std::abs(d));
    // A gap with no whole percent yields an empty caption rather than a misleading number.
    if (!n)
        return QString();
    // The test is on the whole percent, not on d, so a tiny gap reads as on pace instead of "0%
    // OVER".
    if (*n == 0)
        return localizedText(u"ON PACE");
    // The number was taken from the absolute gap, so the word alone carries the direction.
    return localizedFormat(d > 0 ? u"%@%% OVER" : u"%@%% UNDER", {QString::number(*n)});
}

QString updatedClockCaption(std::int64_t epochSeconds, const QTimeZone& timeZone)
{
    const QLocale locale = applicationLocale();
    // The j in the skeleton asks for the locale's own hour cycle, so the text has a day period
    // only where the locale uses one.
    return locale.toUpper(locale_format::dateText(epochSeconds, u"jmm", locale, timeZone));
}

} // namespace codex_daily_budget_split_view

CodexDailyBudgetSplitContent codexDailyBudgetSplitContent(const CodexUsageSnapshot& snapshot,
                                                          CodexUsagePresentation presentation,
                                                          std::int64_t now, const QTimeZone& timeZone,
                                                          const VelmoraWidgetColorPreferences& colors)
{
    namespace split = codex_daily_budget_split_view;
    CodexDailyBudgetSplitContent c;
    c.metrics = codexDailyBudgetSplitMetrics(presentation);
    c.usageColor = colors.usageDisplayColor();
    c.paceColor = colors.paceDisplayColor();
    const std::optional<CodexUsageWindow> week = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::week);
    // hasWeek is still false here, which is how a caller tells a missing week from one with no
    // usage.
    if (!week)
        return c;
    c.hasWeek = true;
    const double u = week->usedFraction;
    // NaN is replaced first because std::max(1 - u, 0.0) would hand it back. Usage above the limit
    // leaves 0: a share of 1.2 gives max(-0.2, 0). The used text below gets the share unclamped.
    const QString remaining = codex_usage_percent::digits(std::isnan(u) ? 0.0 : std::max(1 - u, 0.0));
    c.headerTitle = localizedText(u"Usage Tally");
    c.weeklyText = localizedText(u"WEEKLY");
    c.leftText = localizedText(u"LEFT");
    c.remainingText = localizedFormat(u"%@%%", {remaining});
    c.usedText = localizedFormat(u"%@%% USED", {codex_usage_percent::digits(u)});
    const bool compact = c.metrics.arrangement == Arrangement::compact;
    // The small widget states the gap in percent; the other arrangements take the window's own
    // pace wording.
    c.paceText = compact ? split::paceDeltaCaption(*week, now) : week->paceText(now);
    c.updatedText = compact ? split::updatedClockCaption(snapshot.generatedAtEpochSeconds, timeZone)
                            : updatedAtText(snapshot.generatedAtEpochSeconds, timeZone);

    const QLocale locale = applicationLocale();
    // Segments are cut with the same zone that formats the labels below; a different zone could
    // put a day's start under the neighbouring weekday.
    for (const CodexDailyBudgetSegment& segment : week->dailyBudgetSegments(now, timeZone)) {
        CodexDailyBudgetSplitColumn column;
        column.weekdayInitial = split::weekdayInitial(segment.calendarDayStartsAtEpochSeconds, timeZone);
        column.weekdayInitialAndDay = column.weekdayInitial + QLatin1Char('\n')
                                      + locale_format::dateText(segment.calendarDayStartsAtEpochSeconds, u"d", locale, timeZone);
        column.labelColor = segment.isCurrent ? VelmoraSystemColor::white() : srgbColor(1, 1, 1, 0.46);
        CodexDailyBudgetBarInput& bar = column.bar;
        bar.segment = segment;
        bar.cornerRadius = compact ? 2 : 3;
        // Each day is judged by its own segment, not by the week's total. The comparison is
        // strict, so usage equal to the elapsed share keeps the normal colour.
        bar.fillColor = segment.usageFraction > segment.elapsedFraction ? colors.overPaceDisplayColor() : c.usageColor;
        bar.paceLineHeight = compact ? 1 : 1.25;
        bar.boundaryLineHeight = 1;
        bar.currentOutlineWidth = compact ? 0.8 : 1;
        bar.showsCurrentOutline = true;
        bar.usesCircadianPresentation = false;
        bar.barStyle = VelmoraWeeklyBudgetBarStyle::matte;
        bar.usesResetAwareCorners = false;
        bar.timeZone = timeZone;
        bar.usageColor = c.usageColor;
        bar.paceColor = c.paceColor;
        c.columns.append(column);
    }
    return c;
}

// Neither hasWeek nor the columns are among the keys; the columns go out through
// codexDailyBudgetSplitColumnList. Sizes and opacities that depend only on the arrangement are
// chosen here, not stored in the content.
QVariantMap codexDailyBudgetSplitMap(const CodexDailyBudgetSplitContent& c)
{
    const CodexDailyBudgetSplitMetrics& m = c.metrics;
    return {
        {QStringLiteral("isCompact"), m.arrangement == Arrangement::compact},
        {QStringLiteral("isHeaded"), m.arrangement == Arrangement::headed},
        {QStringLiteral("spacing"), m.spacing},
        {QStringLiteral("leftWidth"), m.leftWidth},
        {QStringLiteral("percentPointSize"), m.percentPointSize},
        {QStringLiteral("minimumBarHeight"), m.minimumBarHeight},
        {QStringLiteral("headerTitle"), c.headerTitle},
        {QStringLiteral("weeklyText"), c.weeklyText},
        {QStringLiteral("remainingText"), c.remainingText},
        {QStringLiteral("leftText"), c.leftText},
        {QStringLiteral("usedText"), c.usedText},
        {QStringLiteral("paceText"), c.paceText},
        {QStringLiteral("updatedText"), c.updatedText},
        {QStringLiteral("usageColor"), c.usageColor},
        {QStringLiteral("paceColor"), c.paceColor},
        {QStringLiteral("weeklyColor"), srgbColor(1, 1, 1, 0.56)},
        {QStringLiteral("leftColor"), srgbColor(1, 1, 1, c.metrics.arrangement == Arrangement::compact ? 0.58 : 0.62)},
        {QStringLiteral("usedColor"), srgbColor(1, 1, 1, 0.62)},
        {QStringLiteral("updatedColor"), srgbColor(1, 1, 1, c.metrics.arrangement == Arrangement::compact ? 0.52 : 0.58)},
        {QStringLiteral("paceMarkerWidth"), c.metrics.arrangement == Arrangement::compact ? 7.0 : 10.0},
        {QStringLiteral("paceMarkerHeight"), c.metrics.arrangement == Arrangement::compact ? 1.0 : 1.25},
        {QStringLiteral("columnSpacing"), c.metrics.arrangement == Arrangement::compact ? 2.0 : 5.0},
        {QStringLiteral("rightSpacing"), c.metrics.arrangement == Arrangement::compact ? 3.0 : 5.0},
        {QStringLiteral("labelSpacing"), c.metrics.arrangement == Arrangement::compact ? 2.0 : 3.0},
    };
}

QVariantList codexDailyBudgetSplitColumnList(const CodexDailyBudgetSplitContent& c)
{
    QVariantList list;
    for (const CodexDailyBudgetSplitColumn& column : c.columns) {
        // The segment's index, not the position in the list, ends all three object names, so a
        // column, its label and its bar can be matched by number.
        const QString index = QString::number(column.bar.segment.index);
        list.append(QVariantMap{
            {QStringLiteral("objectName"), QStringLiteral("splitColumn_") + index},
            {QStringLiteral("labelObjectName"), QStringLiteral("splitLabel_") + index},
            {QStringLiteral("barObjectName"), QStringLiteral("splitBar_") + index},
            {QStringLiteral("weekdayInitial"), column.weekdayInitial},
            {QStringLiteral("weekdayInitialAndDay"), column.weekdayInitialAndDay},
            {QStringLiteral("labelColor"), column.labelColor},
            {QStringLiteral("isCurrent"), column.bar.segment.isCurrent},
            {QStringLiteral("bar"), codexDailyBudgetBarInputMap(column.bar)},
        });
    }
    return list;
}

} // namespace velmora
