/*
 * Composes spoken sentences from a widget's current data and the localized texts, keeping no state
 * of its own; labels that depend on time take the clock as a parameter. Quota windows are put into
 * words in one place, which the orbit budget reuses, while activity texts and task counts come
 * from the content state passed in. The last function stands apart from the labels and settles
 * which provider a widget stands for.
 */
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"

#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QStringList>

#include <cmath>

namespace velmora::velmora_widget_accessibility {

QString quotaWindowLabel(const AgentUsageQuotaWindow& window)
{
    // std::round rounds halves away from zero; a share that is no number speaks as 0.
    const double percent = std::isfinite(window.usedFraction) ? std::round(window.usedFraction * 100) : 0;
    // A share of 0.125 gives 12.5 and is spoken as 13; a share above 1 is not capped, so 1.2
    // becomes 120. The integer cast keeps a decimal point or an exponent out of the text.
    return localizedFormat(u"%@, %@ percent used",
                           {agent_usage_quota_window::displayLabel(window), QString::number(std::int64_t(percent))});
}

QString resetWidgetLabel(const QString& title, const QString& headline, const QString& detail)
{
    QStringList parts;
    // Skipping empty parts keeps the join from leaving two separators in a row: a title without
    // headline or detail reads "Velmora, title".
    for (const QString& part : {QStringLiteral("Velmora"), title, headline, detail}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QString beaconLabel(const VelmoraContentState& state, std::int64_t nowEpochSeconds)
{
    return localizedFormat(u"Velmora, Beacon, six task status dots, %@", {state.activitySummary(nowEpochSeconds)});
}

QString notConnectedLabel() { return localizedText(u"Open Velmora to connect this widget"); }

QString orbitBudgetLabel(const CodexUsageSnapshot& usage)
{
    // The fallback covers an absent source only; a source that is present but empty stays the
    // first part.
    QStringList parts{usage.source.value_or(localizedText(u"Provider usage"))};
    for (const AgentUsageQuotaWindow& window : usage.quotaWindows)
        parts << quotaWindowLabel(window);
    return parts.join(QStringLiteral(", "));
}

QString usageChartLabel(VelmoraHomeWidgetSize size, const QString& usageSummary)
{
    return localizedFormat(u"Velmora, %@, %@", {velmora_home_widget_size::title(size), usageSummary});
}

QString weeklyUsageLabel(const QString& accessibilityValue)
{
    return localizedFormat(u"Velmora, Weekly Usage, %@", {accessibilityValue});
}

QString chatRecencyLabel(const VelmoraContentState& state, std::int64_t nowEpochSeconds)
{
    return localizedFormat(u"Velmora, Chat Recency, %@ tracked chats",
                           {QString::number(state.presentedRosterTasks(nowEpochSeconds).size())});
}

QString pacingGuidanceUnavailableLabel() { return localizedText(u"Pacing Guidance, connect Codex"); }

QString surfaceLabel(const QString& displayName, VelmoraHomeWidgetSize size, const VelmoraContentState& state,
                     std::int64_t nowEpochSeconds)
{
    return localizedFormat(u"Velmora, %@, %@, %@",
                           {displayName, velmora_home_widget_size::title(size), state.activitySummary(nowEpochSeconds)});
}

AgentProvider effectiveProvider(std::optional<AgentProvider> selected, const VelmoraContentState& state)
{
    if (selected)
        return *selected;
    if (state.usage && state.usage->source) {
        for (AgentProvider provider : agent_provider::allCases()) {
            // A source that equals no display name falls through to Codex, as does a state without
            // usage or source.
            if (agent_provider::displayName(provider).compare(*state.usage->source, Qt::CaseInsensitive) == 0)
                return provider;
        }
    }
    return AgentProvider::codex;
}

} // namespace velmora_widget_accessibility
