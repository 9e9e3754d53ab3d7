#pragma once

// What the main window derives from the shown computer for its provider pages and sidebar: the
// listed providers, the page's provider, one sidebar row per provider with its remaining percent
// and status text, the selected usage, the displayed content state and the overview's
// tracked-chats tab. Every value is computed afresh from its inputs; nothing is cached.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_thread_source.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class DefaultsStore;
class RelayViewModel;
class VelmoraPublishedState;

// The identifier of this computer among the account's computers.
inline constexpr char16_t kThisComputerID[] = u"this-mac";

// One row of the provider sidebar; its identity is its provider.
struct VelmoraProviderSidebarRow {
    AgentProvider provider = AgentProvider::codex;
    std::optional<int> remainingPercent;
    std::optional<QString> statusLabel;
    bool operator==(const VelmoraProviderSidebarRow&) const = default;
};

// The computer the window shows, as the computer monitor publishes it.
struct VelmoraShownComputer {
    QString selectedID = QString::fromUtf16(kThisComputerID);
    std::optional<VelmoraRemoteComputerSnapshot> snapshot;
    bool isLoading = false;
    QString message;
    bool hasFreshSnapshot = false;

    bool isThisComputer() const { return selectedID == QStringView(kThisComputerID); }
};

// What this computer's published state holds that the pages read.
struct VelmoraLocalProviders {
    std::function<bool(AgentProvider)> isEnabled;
    // The coordinator's usage snapshot of a provider.
    std::function<CodexUsageSnapshot(AgentProvider)> usage;
    // Whether the agent-activity integration of the provider has seen activity.
    std::function<bool(AgentProvider)> hasActivity;
    bool isConnected = false;
    bool isClaudeConnected = false;
    QString claudeMessage;
    QString grokMessage;
    // The Claude usage store's one-line status.
    std::optional<QString> claudeStatusText;
    // The content state this computer's displays draw, as the coordinator built it for all
    // providers; none before the first build.
    std::optional<VelmoraContentState> displayedState;
    CodexThreadSource threadSource = CodexThreadSource::recent;

    // Reads `state` (which must outlive the value) as of `nowEpochSeconds`.
    static VelmoraLocalProviders of(const VelmoraPublishedState& state, std::int64_t nowEpochSeconds);
};

struct VelmoraProviderPageInputs {
    VelmoraLocalProviders local;
    VelmoraShownComputer computer;
    // "selectedAgentProvider" (this computer) and the window's remote choice.
    QString selectedProviderRawValue = QStringLiteral("codex");
    QString remoteProviderRawValue = QStringLiteral("codex");
    // "overviewTrackedChatsTab" of the application-group defaults.
    QString overviewTrackedChatsTabRawValue;
    std::int64_t nowEpochSeconds = 0;
};

namespace velmora_provider_pages {

// A stored provider text; anything that is not a provider raw value reads as codex.
AgentProvider parseProvider(const QString& rawValue);

QList<AgentProvider> visibleProviders(const VelmoraProviderPageInputs& in);
AgentProvider selectedProvider(const VelmoraProviderPageInputs& in);
std::optional<QString> providerStatusLabel(const VelmoraProviderPageInputs& in, AgentProvider provider);
QList<VelmoraProviderSidebarRow> providerSidebarRows(const VelmoraProviderPageInputs& in);
CodexUsageSnapshot selectedUsage(const VelmoraProviderPageInputs& in);
VelmoraContentState displayedState(const VelmoraProviderPageInputs& in);
// Whether the pages show the built-in sample data: this computer with no provider switched on (the
// sidebar then says it previews sample data). The pages' surfaces then draw that same sample.
bool showsSampleData(const VelmoraProviderPageInputs& in);
VelmoraTrackedChatsTab trackedChatsTab(const VelmoraProviderPageInputs& in);

// The provider whose usage the desktop widgets show, under "usageWidgetProvider.v1" of the
// application-group defaults: written (and the widgets asked to reload) only when it differs from
// the stored one.
inline constexpr char kUsageWidgetProviderKey[] = "usageWidgetProvider.v1";
void saveUsageWidgetProvider(AgentProvider provider, DefaultsStore& appGroupDefaults,
                             const std::function<void()>& reloadWidgets);

} // namespace velmora_provider_pages

} // namespace velmora
