#pragma once

// The spoken summaries of home widgets: each widget carries one, and most begin with the product
// word and the widget's name so that a listener hears which widget speaks. These are the summary
// forms every widget host composes from; each is looked up afresh in the application language.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/agent_usage_quota_window.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

namespace velmora_widget_accessibility {

// "%@, %@ percent used": the window's display label and its used share in whole percent, halves
// rounded away from zero.
QString quotaWindowLabel(const AgentUsageQuotaWindow& window);
// The non-empty ones of "Velmora", the title, the headline and the detail, joined with ", ".
QString resetWidgetLabel(const QString& title, const QString& headline, const QString& detail);
// "Velmora, Beacon, six task status dots, %@" with the state's activity summary; spoken whether or
// not the widget is connected.
QString beaconLabel(const VelmoraContentState& state, std::int64_t nowEpochSeconds);
// "Open Velmora to connect this widget".
QString notConnectedLabel();
// The usage source ("Provider usage" without one), then each quota window's label, joined with ", ".
QString orbitBudgetLabel(const CodexUsageSnapshot& usage);
// "Velmora, %@, %@": the size title and the usage chart's own summary.
QString usageChartLabel(VelmoraHomeWidgetSize size, const QString& usageSummary);
// "Velmora, Weekly Usage, %@" with the weekly usage presentation's value.
QString weeklyUsageLabel(const QString& accessibilityValue);
// "Velmora, Chat Recency, %@ tracked chats" with the number of presented roster tasks.
QString chatRecencyLabel(const VelmoraContentState& state, std::int64_t nowEpochSeconds);
// "Pacing Guidance, connect Codex": the guidance widget without a guidance.
QString pacingGuidanceUnavailableLabel();
// "Velmora, %@, %@, %@": the surface's display name, the size title and the activity summary.
QString surfaceLabel(const QString& displayName, VelmoraHomeWidgetSize size, const VelmoraContentState& state,
                     std::int64_t nowEpochSeconds);

// The provider whose data a widget shows: the host's choice, else the first provider whose display
// name equals the usage source ignoring case, else Codex.
AgentProvider effectiveProvider(std::optional<AgentProvider> selected, const VelmoraContentState& state);

} // namespace velmora_widget_accessibility

} // namespace velmora
