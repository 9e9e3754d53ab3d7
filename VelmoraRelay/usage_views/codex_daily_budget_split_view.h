#pragma once

// The seven-day allowance: on the left the share of the week left and used, on the right one matte
// daily budget bar per calendar day of the week window above a legend with the pace and the time of
// the last update; on the lock screen and in the island the left side carries its own heading.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>

namespace velmora {

enum class CodexDailyBudgetSplitArrangement { compact, standard, headed };

struct CodexDailyBudgetSplitMetrics {
    CodexDailyBudgetSplitArrangement arrangement = CodexDailyBudgetSplitArrangement::standard;
    double spacing = 10;
    double leftWidth = 82;
    double percentPointSize = 17;
    double minimumBarHeight = 48;
    bool operator==(const CodexDailyBudgetSplitMetrics&) const = default;
};
CodexDailyBudgetSplitMetrics codexDailyBudgetSplitMetrics(CodexUsagePresentation presentation);

struct CodexDailyBudgetSplitColumn {
    QString weekdayInitial;
    // The initial over the day of the month.
    QString weekdayInitialAndDay;
    QColor labelColor;
    CodexDailyBudgetBarInput bar;
    bool operator==(const CodexDailyBudgetSplitColumn&) const = default;
};

struct CodexDailyBudgetSplitContent {
    CodexDailyBudgetSplitMetrics metrics;
    bool hasWeek = false;
    QString headerTitle;
    QString weeklyText;
    QString remainingText;
    QString leftText;
    QString usedText;
    // The compact form ("12% OVER") in the small widget, the window's pace text elsewhere.
    QString paceText;
    QString updatedText;
    QColor usageColor;
    QColor paceColor;
    QList<CodexDailyBudgetSplitColumn> columns;
};

namespace codex_daily_budget_split_view {

// The narrow weekday of the day's start, upper-cased, first character only ("M").
QString weekdayInitial(std::int64_t dayStart, const QTimeZone& timeZone);
// "ON PACE", or "%@%% OVER" / "%@%% UNDER" by how far the used share runs ahead of the elapsed one.
QString paceDeltaCaption(const CodexUsageWindow& week, std::int64_t now);
// The generation time's hour and minute, upper-cased ("9:41 AM").
QString updatedClockCaption(std::int64_t epochSeconds, const QTimeZone& timeZone);

} // namespace codex_daily_budget_split_view

CodexDailyBudgetSplitContent codexDailyBudgetSplitContent(const CodexUsageSnapshot& snapshot,
                                                          CodexUsagePresentation presentation,
                                                          std::int64_t nowEpochSeconds, const QTimeZone& timeZone,
                                                          const VelmoraWidgetColorPreferences& colors);

// The content as DailyBudgetSplitView.qml binds it, and its columns (in the shape of the weekly
// budget's columns).
QVariantMap codexDailyBudgetSplitMap(const CodexDailyBudgetSplitContent& content);
QVariantList codexDailyBudgetSplitColumnList(const CodexDailyBudgetSplitContent& content);

} // namespace velmora
