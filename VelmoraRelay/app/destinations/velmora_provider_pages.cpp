/*
 * Turns one set of inputs into what the provider pages and sidebar show. Most functions first ask
 * whether this computer is shown: if so they call the callbacks over the published state,
 * otherwise they read the received snapshot and fall back to placeholders while there is none.
 * selectedProvider settles which provider selectedUsage and displayedState describe, and the
 * sidebar rows are built from visibleProviders. Only saveUsageWidgetProvider writes anything.
 */
#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"

#include "VelmoraRelay/model/codex_usage_sidebar_fraction.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_provider_view.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"

namespace velmora {

// The three callbacks keep a pointer to the state and read it when called, while the connection
// flags, texts, displayed state and thread source are copied now. A value kept across a state
// change would therefore mix new callback answers with old copies. The time is captured too, so
// each usage call is answered as of the same second.
VelmoraLocalProviders VelmoraLocalProviders::of(const VelmoraPublishedState& state, std::int64_t nowEpochSeconds)
{
    const VelmoraPublishedState* s = &state;
    VelmoraLocalProviders local;
    local.isEnabled = [s](AgentProvider provider) { return s->enabledProviders().contains(provider); };
    local.usage = [s, nowEpochSeconds](AgentProvider provider) { return s->usage(provider, nowEpochSeconds); };
    local.hasActivity = [s](AgentProvider provider) { return s->providersWithActivity().contains(provider); };
    const VelmoraProviderConnections& connections = state.connections();
    local.isConnected = connections.isConnected;
    local.isClaudeConnected = connections.isClaudeConnected;
    local.claudeMessage = connections.claudeMessage;
    local.grokMessage = connections.grokMessage;
    local.claudeStatusText = connections.claudeStatusText;
    local.displayedState = state.displayedState();
    local.threadSource = state.threadSource();
    return local;
}

namespace velmora_provider_pages {

namespace {

// These are the same five providers that leave the switch in providerStatusLabel for the activity
// texts. Keep the two lists equal, or a row could pair a percentage with an activity text.
bool isTaskActivityProvider(AgentProvider provider)
{
    switch (provider) {
    case AgentProvider::kimi:
    case AgentProvider::qwen:
    case AgentProvider::minimax:
    case AgentProvider::trae:
    case AgentProvider::qoder:
        return true;
    default:
        break;
    }
    return false;
}

std::optional<CodexUsageSnapshot> remoteUsage(const VelmoraProviderPageInputs& in, AgentProvider provider)
{
    if (!in.computer.snapshot)
        return std::nullopt;
    return in.computer.snapshot->state.usageSnapshot(provider);
}

// An unknown fraction stays empty instead of becoming zero, so a row can tell missing usage from
// usage that has run out.
std::optional<int> percentOf(const std::optional<CodexUsageSnapshot>& usage)
{
    if (!usage)
        return std::nullopt;
    const std::optional<double> fraction = sidebarUsedFraction(*usage);
    return fraction ? remainingPercent(*fraction) : std::nullopt;
}

} // namespace

AgentProvider parseProvider(const QString& rawValue)
{
    return agent_provider::fromRawValue(rawValue).value_or(AgentProvider::codex);
}

// For this computer the order is that of allCases, and an unset isEnabled callback counts as
// nothing enabled. The resulting empty list is what showsSampleData looks for. A remote computer
// without a snapshot lists codex alone, so its sidebar still has a row to carry the loading or
// stale text.
QList<AgentProvider> visibleProviders(const VelmoraProviderPageInputs& in)
{
    if (in.computer.isThisComputer()) {
        QList<AgentProvider> providers;
        for (const AgentProvider provider : agent_provider::allCases()) {
            if (in.local.isEnabled && in.local.isEnabled(provider))
                providers << provider;
        }
        return providers;
    }
    if (in.computer.snapshot)
        return in.computer.snapshot->presentedProviders();
    return {AgentProvider::codex};
}

// The stored choice wins while it is still offered; otherwise the first offered provider is taken.
// With grok stored and a remote snapshot presenting claude and cursor, the result is claude. The
// stored text itself is not changed, so the choice returns once grok is offered again.
AgentProvider selectedProvider(const VelmoraProviderPageInputs& in)
{
    if (!in.computer.isThisComputer()) {
        const QList<AgentProvider> visible = visibleProviders(in);
        const AgentProvider stored = parseProvider(in.remoteProviderRawValue);
        if (visible.contains(stored))
            return stored;
        return visible.isEmpty() ? AgentProvider::codex : visible.first();
    }
    const AgentProvider stored = parseProvider(in.selectedProviderRawValue);
    const auto enabled = [&in](AgentProvider provider) { return in.local.isEnabled && in.local.isEnabled(provider); };
    if (enabled(stored))
        return stored;
    for (const AgentProvider provider : agent_provider::allCases()) {
        if (enabled(provider))
            return provider;
    }
    // Nothing is enabled, so the stored provider is returned although it is switched off;
    // displayedState shows the sample data in that case.
    return stored;
}

std::optional<QString> providerStatusLabel(const VelmoraProviderPageInputs& in, AgentProvider provider)
{
    // For a remote computer the order of the tests is the priority: loading hides everything else,
    // then a snapshot that is not fresh, and only a fresh one lets the provider's own message
    // through.
    if (!in.computer.isThisComputer()) {
        if (in.computer.isLoading)
            return localizedText(u"Loading…");
        if (!in.computer.hasFreshSnapshot)
            return localizedText(u"Last received activity");
        const std::optional<CodexUsageSnapshot> usage = remoteUsage(in, provider);
        if (!usage)
            return std::nullopt;
        return usage->message;
    }
    const auto usage = [&in](AgentProvider p) { return in.local.usage ? in.local.usage(p) : CodexUsageSnapshot(); };
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when a provider is added.
    switch (provider) {
    case AgentProvider::codex:
        if (!in.local.isConnected)
            return localizedText(u"Not connected");
        return std::nullopt;
    case AgentProvider::grok: {
        const CodexUsageSnapshot grok = usage(provider);
        // A known fraction already gives the row a percentage, so no text is needed. Otherwise the
        // snapshot's own message comes before the general one from the connections.
        if (sidebarUsedFraction(grok))
            return std::nullopt;
        return grok.message ? grok.message : std::optional<QString>(in.local.grokMessage);
    }
    case AgentProvider::claude:
        // The connection is tested before the usage, so a disconnected claude shows its message
        // even when a fraction is known.
        if (!in.local.isClaudeConnected)
            return in.local.claudeMessage;
        if (sidebarUsedFraction(usage(provider)))
            return std::nullopt;
        return in.local.claudeStatusText;
    case AgentProvider::cursor:
    case AgentProvider::antigravity:
    case AgentProvider::glm:
    case AgentProvider::opencode:
    case AgentProvider::codebuddy: {
        const CodexUsageSnapshot snapshot = usage(provider);
        if (sidebarUsedFraction(snapshot))
            return std::nullopt;
        return snapshot.message ? snapshot.message : std::optional<QString>(localizedText(u"Usage unavailable"));
    }
    case AgentProvider::kimi:
    case AgentProvider::qwen:
    case AgentProvider::minimax:
    case AgentProvider::trae:
    case AgentProvider::qoder:
        break;
    }
    if (in.local.hasActivity && in.local.hasActivity(provider))
        return localizedText(u"Task activity");
    return localizedText(u"Waiting for activity");
}

QList<VelmoraProviderSidebarRow> providerSidebarRows(const VelmoraProviderPageInputs& in)
{
    QList<VelmoraProviderSidebarRow> rows;
    for (const AgentProvider provider : visibleProviders(in)) {
        VelmoraProviderSidebarRow row;
        row.provider = provider;
        if (in.computer.isThisComputer()) {
            // The task-activity providers carry the unavailable snapshot, which never has a fraction.
            if (!isTaskActivityProvider(provider) && in.local.usage)
                row.remainingPercent = percentOf(in.local.usage(provider));
        } else {
            row.remainingPercent = percentOf(remoteUsage(in, provider));
        }
        row.statusLabel = providerStatusLabel(in, provider);
        rows << row;
    }
    return rows;
}

CodexUsageSnapshot selectedUsage(const VelmoraProviderPageInputs& in)
{
    const AgentProvider provider = selectedProvider(in);
    if (in.computer.isThisComputer())
        return in.local.usage ? in.local.usage(provider) : CodexUsageSnapshot();
    if (std::optional<CodexUsageSnapshot> usage = remoteUsage(in, provider))
        return *usage;
    // The remote snapshot is missing or has no usage for this provider; callers still get a
    // complete value, marked unavailable as of the input time.
    return CodexUsageSnapshot::unavailable(provider, localizedText(u"Waiting for this computer’s usage."),
                                           in.nowEpochSeconds);
}

VelmoraContentState displayedState(const VelmoraProviderPageInputs& in)
{
    const AgentProvider provider = selectedProvider(in);
    if (!in.computer.isThisComputer()) {
        if (in.computer.snapshot)
            return in.computer.snapshot->presentedState(provider, double(in.nowEpochSeconds),
                                                        !in.computer.message.isEmpty());
        // Without a remote snapshot the state holds no content besides an unavailable usage, whose
        // message tells the reader why. The loading text takes precedence over the computer's
        // message.
        VelmoraContentState::Details details;
        details.usage = CodexUsageSnapshot::unavailable(
            provider, in.computer.isLoading ? localizedText(u"Loading this computer…") : in.computer.message,
            in.nowEpochSeconds);
        return VelmoraContentState({}, {}, details);
    }
    if (showsSampleData(in))
        return VelmoraPublishedState::sampleDisplayedState(in.nowEpochSeconds);
    // The page shows the selected provider's view of the state the coordinator built.
    return velmora_provider_view::of(in.local.displayedState.value_or(VelmoraContentState()), provider,
                                     in.nowEpochSeconds);
}

bool showsSampleData(const VelmoraProviderPageInputs& in)
{
    return in.computer.isThisComputer() && visibleProviders(in).isEmpty();
}

// Only the powerQueue text is honoured from the stored tab. Any other text, the empty one
// included, follows the thread source: a stored "recent" with a pinned source still gives the
// pinned tab.
VelmoraTrackedChatsTab trackedChatsTab(const VelmoraProviderPageInputs& in)
{
    if (in.overviewTrackedChatsTabRawValue == u"powerQueue")
        return VelmoraTrackedChatsTab::powerQueue;
    return in.local.threadSource == CodexThreadSource::pinned ? VelmoraTrackedChatsTab::pinned
                                                               : VelmoraTrackedChatsTab::recent;
}

void saveUsageWidgetProvider(AgentProvider provider, DefaultsStore& appGroupDefaults,
                             const std::function<void()>& reloadWidgets)
{
    const QString key = QString::fromLatin1(kUsageWidgetProviderKey);
    if (appGroupDefaults.string(key) == rawValue(provider))
        return;
    // Stored before the reload is requested, so widgets that read the key while reloading find the
    // new provider.
    appGroupDefaults.set(key, rawValue(provider));
    if (reloadWidgets)
        reloadWidgets();
}

} // namespace velmora_provider_pages

} // namespace velmora
