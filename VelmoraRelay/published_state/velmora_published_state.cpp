/*
 * Holds the parts the views read and signals a part when its value changes. Most setters go
 * through `store`, which compares before assigning, so listeners run after the new value is in
 * place and an equal write stays silent. The displayed state has its own path: `m_showsSample`
 * decides whether readers get a sample built on the spot or the stored state, and `showSample` and
 * `setDisplayedState` switch between the two. A second instance can mirror the other parts by
 * connecting to the first one's signals and passing each value through its own setters.
 */
#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/velmora_provider_view.h"
#include "VelmoraRelay/platform/clock.h"

namespace velmora {

namespace {

// Stores `value` in `field` and reports whether it changed.
template <class T>
bool store(T& field, const T& value)
{
    // Comparing first also stops an equal value from travelling on to instances that follow this
    // one.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

VelmoraPublishedState::VelmoraPublishedState(QObject* parent) : QObject(parent) {}

VelmoraPublishedState::~VelmoraPublishedState() = default;

CodexUsageSnapshot VelmoraPublishedState::usage(AgentProvider provider, std::int64_t nowEpochSeconds) const
{
    // `constFind` looks the provider up without inserting an entry. A kept snapshot is returned as
    // it is, so `nowEpochSeconds` matters only for a provider with no entry.
    if (const auto kept = m_usageByProvider.constFind(provider); kept != m_usageByProvider.constEnd())
        return *kept;
    return usageNotRead(provider, nowEpochSeconds);
}

CodexUsageSnapshot VelmoraPublishedState::usageNotRead(AgentProvider provider, std::int64_t nowEpochSeconds)
{
    return velmora_provider_view::usageNotRead(provider, nowEpochSeconds);
}

// The usage and the state around it get the same time, so the two cannot disagree about the
// sample's age.
VelmoraContentState VelmoraPublishedState::sampleDisplayedState(std::int64_t nowEpochSeconds)
{
    VelmoraContentState::Details details;
    details.usage = codex_usage_snapshot::sample(nowEpochSeconds);
    details.generatedAtEpochSeconds = nowEpochSeconds;
    return VelmoraContentState({}, {}, details);
}

// The parts are compared as one value: a change in one message alone announces the whole struct.
void VelmoraPublishedState::setConnections(const VelmoraProviderConnections& connections)
{
    if (store(m_connections, connections))
        emit connectionsChanged();
}

void VelmoraPublishedState::setBridgeMessage(const QString& message)
{
    if (store(m_bridgeMessage, message))
        emit bridgeMessageChanged();
}

// List equality includes order, so the same providers in another order count as a change.
void VelmoraPublishedState::setEnabledProviders(const QList<AgentProvider>& providers)
{
    if (store(m_enabledProviders, providers))
        emit enabledProvidersChanged();
}

void VelmoraPublishedState::setProvidersWithActivity(const QList<AgentProvider>& providers)
{
    if (store(m_providersWithActivity, providers))
        emit providersWithActivityChanged();
}

// The field starts as `recent`, so setting `recent` on a new object announces nothing.
void VelmoraPublishedState::setThreadSource(CodexThreadSource source)
{
    if (store(m_threadSource, source))
        emit threadSourceChanged();
}

void VelmoraPublishedState::setTasks(const QList<CodexTaskSnapshot>& tasks)
{
    if (store(m_tasks, tasks))
        emit tasksChanged();
}

void VelmoraPublishedState::setUsageByProvider(const QHash<AgentProvider, CodexUsageSnapshot>& usage)
{
    if (store(m_usageByProvider, usage))
        emit usageChanged();
}

void VelmoraPublishedState::setBoardSnapshot(const VelmoraBoardSnapshot& snapshot)
{
    if (store(m_boardSnapshot, snapshot))
        emit boardSnapshotChanged();
}

void VelmoraPublishedState::setWorktreeInventory(const VelmoraWorktreeInventory& inventory)
{
    if (store(m_worktreeInventory, inventory))
        emit worktreeInventoryChanged();
}

// Clearing a kept reset announces a change; clearing an empty one does not.
void VelmoraPublishedState::setReset(const std::optional<VelmoraPublishedReset>& reset)
{
    if (store(m_reset, reset))
        emit resetChanged();
}

// `source` is read at once and must not be null. The mirrored values go through this object's
// setters, so a part that already matches is not announced here.
void VelmoraPublishedState::followPartsBesideDisplayedState(const VelmoraPublishedState* source)
{
    // Each part with its own signal: a worktree scan there wakes the clean-up page here, not the cards.
    const auto follow = [&](void (VelmoraPublishedState::*changed)(), auto copy) {
        // Captures by value because the connection keeps this lambda after `follow` has returned.
        // It reads the source's field when it runs, so it takes the value stored just before the
        // signal.
        const auto take = [this, source, copy] { copy(*this, *source); };
        take();
        // With `this` as context, the connection ends when either object is destroyed, so the
        // captured pointers are not used after that.
        connect(source, changed, this, take);
    };
    follow(&VelmoraPublishedState::connectionsChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setConnections(from.m_connections); });
    follow(&VelmoraPublishedState::bridgeMessageChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setBridgeMessage(from.m_bridgeMessage); });
    follow(&VelmoraPublishedState::enabledProvidersChanged, [](VelmoraPublishedState& to, const VelmoraPublishedState& from) {
        to.setEnabledProviders(from.m_enabledProviders);
    });
    follow(&VelmoraPublishedState::providersWithActivityChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) {
               to.setProvidersWithActivity(from.m_providersWithActivity);
           });
    follow(&VelmoraPublishedState::threadSourceChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setThreadSource(from.m_threadSource); });
    follow(&VelmoraPublishedState::tasksChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setTasks(from.m_tasks); });
    follow(&VelmoraPublishedState::usageChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setUsageByProvider(from.m_usageByProvider); });
    follow(&VelmoraPublishedState::boardSnapshotChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setBoardSnapshot(from.m_boardSnapshot); });
    follow(&VelmoraPublishedState::worktreeInventoryChanged, [](VelmoraPublishedState& to, const VelmoraPublishedState& from) {
        to.setWorktreeInventory(from.m_worktreeInventory);
    });
    follow(&VelmoraPublishedState::resetChanged,
           [](VelmoraPublishedState& to, const VelmoraPublishedState& from) { to.setReset(from.m_reset); });
}

std::optional<VelmoraContentState> VelmoraPublishedState::displayedState() const
{
    // The clock gives milliseconds and the state takes whole seconds: 1500 ms becomes 1.
    if (m_showsSample)
        return sampleDisplayedState(SystemClock::shared().nowEpochMilliseconds() / 1000);
    return m_displayedState;
}

void VelmoraPublishedState::showSample()
{
    if (m_showsSample)
        return;
    m_showsSample = true;
    // Drops the real state, so `m_displayedState` is empty while the sample is shown.
    // `setDisplayedState` relies on the flag to avoid reading it then.
    m_displayedState.reset();
    emit displayedStateChanged();
}

void VelmoraPublishedState::setDisplayedState(const std::optional<VelmoraContentState>& state)
{
    // Leaving the sample counts as a change, even to an empty state. If `changed` is false here,
    // the old and new states are both present or both empty, which makes the dereference below
    // valid once `state` is known to hold a value.
    bool changed = m_showsSample || m_displayedState.has_value() != state.has_value();
    m_showsSample = false;
    if (!changed && state) {
        // A state whose comparison form cannot be made counts as changed.
        const std::optional<QByteArray> before = m_displayedState->comparisonData();
        const std::optional<QByteArray> now = state->comparisonData();
        changed = !before || !now || *before != *now;
    }
    // Stored even when nothing is announced, so the next read gets the newest generation time
    // without waking the views.
    m_displayedState = state;
    if (changed)
        emit displayedStateChanged();
}

} // namespace velmora

#include "moc_velmora_published_state.cpp"
