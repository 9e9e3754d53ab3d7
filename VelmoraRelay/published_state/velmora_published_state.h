#pragma once

// What this computer's views show, part by part. The coordinator owns one and writes each part
// only when it changed; a view holds a typed pointer to it and listens to the parts it reads, so a
// worktree scan wakes the clean-up page and not the usage cards.

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_thread_source.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/published_state/velmora_provider_connections.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace velmora {

// The reset signal and credits kept for the relay scope; both or neither.
struct VelmoraPublishedReset {
    CodexResetSignalSnapshot signal;
    CodexResetCreditsSnapshot credits;
    friend bool operator==(const VelmoraPublishedReset&, const VelmoraPublishedReset&) = default;
};

class VelmoraPublishedState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The coordinator owns the published state.")
    Q_PROPERTY(VelmoraProviderConnections connections READ connections NOTIFY connectionsChanged)
    Q_PROPERTY(QString bridgeMessage READ bridgeMessage NOTIFY bridgeMessageChanged)
    Q_PROPERTY(QList<AgentProvider> enabledProviders READ enabledProviders NOTIFY enabledProvidersChanged)
    Q_PROPERTY(QList<AgentProvider> providersWithActivity READ providersWithActivity NOTIFY providersWithActivityChanged)
    Q_PROPERTY(CodexThreadSource threadSource READ threadSource NOTIFY threadSourceChanged)
    Q_PROPERTY(QList<CodexTaskSnapshot> tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(QHash<AgentProvider, CodexUsageSnapshot> usageByProvider READ usageByProvider NOTIFY usageChanged)
    Q_PROPERTY(VelmoraBoardSnapshot boardSnapshot READ boardSnapshot NOTIFY boardSnapshotChanged)
    Q_PROPERTY(VelmoraWorktreeInventory worktreeInventory READ worktreeInventory NOTIFY worktreeInventoryChanged)
    Q_PROPERTY(std::optional<VelmoraPublishedReset> reset READ reset NOTIFY resetChanged)
    Q_PROPERTY(std::optional<VelmoraContentState> displayedState READ displayedState NOTIFY displayedStateChanged)

public:
    explicit VelmoraPublishedState(QObject* parent = nullptr);
    ~VelmoraPublishedState() override;

    const VelmoraProviderConnections& connections() const { return m_connections; }
    const QString& bridgeMessage() const { return m_bridgeMessage; }
    // The switched-on providers, in the order of every provider.
    const QList<AgentProvider>& enabledProviders() const { return m_enabledProviders; }
    bool hasEnabledProvider() const { return !m_enabledProviders.isEmpty(); }
    // The providers whose agent-activity integration has seen activity.
    const QList<AgentProvider>& providersWithActivity() const { return m_providersWithActivity; }
    bool isProviderEnabled(AgentProvider provider) const { return m_enabledProviders.contains(provider); }
    CodexThreadSource threadSource() const { return m_threadSource; }
    // The merged task list (at most 16 tasks).
    const QList<CodexTaskSnapshot>& tasks() const { return m_tasks; }
    // The usage of every provider that keeps one; the task-activity providers keep none.
    const QHash<AgentProvider, CodexUsageSnapshot>& usageByProvider() const { return m_usageByProvider; }
    // A provider's usage: the kept one, else the unavailable snapshot of a provider whose
    // subscription usage is not read, generated at `nowEpochSeconds`.
    CodexUsageSnapshot usage(AgentProvider provider, std::int64_t nowEpochSeconds) const;
    static CodexUsageSnapshot usageNotRead(AgentProvider provider, std::int64_t nowEpochSeconds);
    // What this computer's displays draw while no provider is switched on: the built-in sample
    // usage, generated at `nowEpochSeconds`, and no tasks.
    static VelmoraContentState sampleDisplayedState(std::int64_t nowEpochSeconds);
    const VelmoraBoardSnapshot& boardSnapshot() const { return m_boardSnapshot; }
    const VelmoraWorktreeInventory& worktreeInventory() const { return m_worktreeInventory; }
    const std::optional<VelmoraPublishedReset>& reset() const { return m_reset; }
    // The content state this computer's own displays draw, as last built; none before the first.
    // While the sample is shown it is the sample as of the moment it is read, so that a preview
    // never reads as old.
    std::optional<VelmoraContentState> displayedState() const;
    bool showsSample() const { return m_showsSample; }

    // Each setter stores its part and announces it only when it differs from the stored one. The
    // displayed state is stored as built and announced when it differs in content (its
    // generation time aside).
    void setConnections(const VelmoraProviderConnections& connections);
    void setBridgeMessage(const QString& message);
    void setEnabledProviders(const QList<AgentProvider>& providers);
    void setProvidersWithActivity(const QList<AgentProvider>& providers);
    void setThreadSource(CodexThreadSource source);
    void setTasks(const QList<CodexTaskSnapshot>& tasks);
    void setUsageByProvider(const QHash<AgentProvider, CodexUsageSnapshot>& usage);
    void setBoardSnapshot(const VelmoraBoardSnapshot& snapshot);
    void setWorktreeInventory(const VelmoraWorktreeInventory& inventory);
    void setReset(const std::optional<VelmoraPublishedReset>& reset);
    void setDisplayedState(const std::optional<VelmoraContentState>& state);
    // The displays preview the built-in sample (`sampleDisplayedState`) until the next
    // `setDisplayedState`; announced when the sample was not shown before.
    void showSample();
    // Holds every part of `source` but its displayed state from now on: each is taken at once and
    // again whenever `source` announces it, and announced here as its setter announces it. For a
    // page that draws a displayed state of its own over the rest of this computer's state.
    void followPartsBesideDisplayedState(const VelmoraPublishedState* source);

signals:
    void connectionsChanged();
    void bridgeMessageChanged();
    void enabledProvidersChanged();
    void providersWithActivityChanged();
    void threadSourceChanged();
    void tasksChanged();
    void usageChanged();
    void boardSnapshotChanged();
    void worktreeInventoryChanged();
    void resetChanged();
    void displayedStateChanged();

private:
    VelmoraProviderConnections m_connections;
    QString m_bridgeMessage;
    QList<AgentProvider> m_enabledProviders;
    QList<AgentProvider> m_providersWithActivity;
    CodexThreadSource m_threadSource = CodexThreadSource::recent;
    QList<CodexTaskSnapshot> m_tasks;
    QHash<AgentProvider, CodexUsageSnapshot> m_usageByProvider;
    VelmoraBoardSnapshot m_boardSnapshot;
    VelmoraWorktreeInventory m_worktreeInventory;
    std::optional<VelmoraPublishedReset> m_reset;
    std::optional<VelmoraContentState> m_displayedState;
    bool m_showsSample = false;
};

} // namespace velmora
