#pragma once

// The weekly budget: one column per calendar day the week window touches, each a day label over a
// daily budget bar, then the banked credit legend and a caption footer (and on the lock screen a
// header row) with the used or remaining share, the pace chip and the update and reset times.
// Everything is computed here from the snapshot, the reset markers, the bar style settings and the
// space the view is given; the QML lays it out.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_header.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace velmora {

struct CodexDailyBudgetViewInput {
    // The stored finish ("weeklyBudgetBarStyle.v1"), the one the content state carries (island and
    // lock screen only) and a settings preview, which wins over both.
    QString barStyleRaw;
    std::optional<QString> payloadBarStyleRawValue;
    std::optional<VelmoraWeeklyBudgetBarStyle> previewBarStyle;
    CodexUsageSnapshot snapshot;
    CodexUsagePresentation presentation = CodexUsagePresentation::homeMedium;
    // The drawing time, and the real present for the lock screen's staleness test.
    std::int64_t nowEpochSeconds = 0;
    std::int64_t freshnessNowEpochSeconds = 0;
    QString title;
    std::optional<std::int64_t> expectedResetEpochSeconds;
    std::optional<std::int64_t> bankedResetEpochSeconds;
    QList<std::int64_t> creditExpiryEpochSeconds;
    bool circadianAllowanceEnabled = false;
    // The calendar of the day columns and the local times.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    // The width the view gets (the small widget's columns and the captions' fitting choices).
    double width = 0;
};

struct CodexDailyBudgetMetrics {
    double outerSpacing = 7;
    double minimumBarRowHeight = 0;
    double columnGap = 5;
    double labelSpacing = 3;
    double labelPointSize = 11;
    double labelMinimumScaleFactor = 1;
    bool labelKeepsIdealWidth = true;
    double cornerRadius = 5;
    double paceLineHeight = 1.25;
    bool compact = false;
    bool operator==(const CodexDailyBudgetMetrics&) const = default;
};
CodexDailyBudgetMetrics codexDailyBudgetMetrics(CodexUsagePresentation presentation);

// How a day label is set: weekday over day, one line "%@ %@", or weekday … day spread on one row.
enum class CodexDailyBudgetLabelLayout { stacked, oneLine, spread };

struct CodexDailyBudgetColumn {
    std::int64_t id = 0;
    QString weekdayText;
    QString dayText;
    QString oneLineText;
    QColor labelColor;
    CodexDailyBudgetBarInput bar;
    bool operator==(const CodexDailyBudgetColumn&) const = default;
};

enum class CodexDailyBudgetFooterKind { lockScreen, homeMedium, standard };

struct CodexDailyBudgetContent {
    CodexDailyBudgetMetrics metrics;
    CodexDailyBudgetLabelLayout labelLayout = CodexDailyBudgetLabelLayout::stacked;
    // The small widget's fixed column width; 0 elsewhere (the columns share the row).
    double columnWidth = 0;
    QList<CodexDailyBudgetColumn> columns;
    VelmoraWeeklyBudgetBarStyle barStyle = VelmoraWeeklyBudgetBarStyle::luminousEdges;

    double paceHeadroom = 0;
    QString paceLabel;
    QColor paceStateColor;
    QColor paceColor;
    QColor usageColor;
    QColor resetColor;

    // Lock screen header row.
    bool showsHeader = false;
    QString headerTitle;
    QString headerLeftText;

    CodexDailyBudgetFooterKind footerKind = CodexDailyBudgetFooterKind::standard;
    double footerSpacing = 7;
    double footerLine1Tracking = 0.6;
    QString usedText;
    QColor usedColor;
    double chipMarkerWidth = 11;
    double chipMarkerHeight = 1.25;
    // The small widget's pace suffix and whether it follows the used text in one text.
    QString smallPaceSuffix;
    bool line1Stacked = false;
    bool showsUpdateLine = false;
    QString updateText;
    QString updateAccessibleText;
    QString resetText;
    bool line2Stacked = false;

    bool showsBankedLegend = false;
    QString bankedLegendText;
    QString bankedLegendHint;
    QColor bankedLegendColor;
};

namespace codex_daily_budget_view {

// The stored, carried or previewed finish: the preview when set; else the carried value when
// present, else the stored one; a value that names no finish is luminousEdges.
VelmoraWeeklyBudgetBarStyle resolvedBarStyle(const std::optional<VelmoraWeeklyBudgetBarStyle>& preview,
                                             const std::optional<QString>& payload, const QString& stored);

// The height of t in the segment's day (0 at its start) when t lies in the segment's part of the
// window [start, end) and the day has a length; none otherwise.
std::optional<double> markerFraction(std::optional<std::int64_t> t, const CodexDailyBudgetSegment& segment);

// The allowed share of the week at `now` minus the used share; negative when usage runs ahead.
// With the circadian allowance, time is weighted by the hour of day in `timeZone`.
double paceHeadroom(const CodexUsageWindow& week, std::int64_t now, bool circadian, const QTimeZone& timeZone);

} // namespace codex_daily_budget_view

// The whole view; the snapshot must hold a week window (an empty content otherwise).
CodexDailyBudgetContent codexDailyBudgetContent(const CodexDailyBudgetViewInput& input,
                                                const VelmoraWidgetColorPreferences& colors,
                                                const VelmoraHeaderTextWidth& textWidth);

// The content as DailyBudgetView.qml binds it: everything but the columns, and the columns (each
// with its bar's input map and object names by day index).
QVariantMap codexDailyBudgetMap(const CodexDailyBudgetContent& content);
QVariantList codexDailyBudgetColumnList(const CodexDailyBudgetContent& content);

} // namespace velmora
