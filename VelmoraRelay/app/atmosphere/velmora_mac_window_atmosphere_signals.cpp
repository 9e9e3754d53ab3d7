/*
 * Recomputes the signals for the window's background and announces them only when a value has
 * changed. Property setters that see a real change end in inputChanged, which starts or stops the
 * minute timeline, announces the inputs and calls refresh; minute ticks and the coordinator's
 * publications reach refresh directly. refresh finds the selected provider's displayed state and
 * hands it to the stateless signalsOf. While the object is inactive refresh returns at once, so
 * the last signals stay readable.
 */
#include "VelmoraRelay/app/atmosphere/velmora_mac_window_atmosphere_signals.h"

#include "VelmoraRelay/app/atmosphere/velmora_board_atmosphere_source.h"
#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/clock.h"

#include <cstring>

namespace velmora {

VelmoraMacWindowAtmosphereSignals::VelmoraMacWindowAtmosphereSignals(QObject* parent)
    : QObject(parent)
    , m_clock(&SystemClock::shared())
{
    // The connection stays for the object's whole life; inputChanged decides whether ticks come.
    // None come after construction, as there is no coordinator yet.
    connect(&m_minute, &MinuteTimeline::ticked, this, &VelmoraMacWindowAtmosphereSignals::refresh);
}

VelmoraMacWindowAtmosphereSignals::~VelmoraMacWindowAtmosphereSignals() { disconnect(m_relayConnection); }

AtmosphereSignals VelmoraMacWindowAtmosphereSignals::signalsOf(const std::optional<VelmoraContentState>& state,
                                                               bool activityMotionEnabled, bool usagePaceColorEnabled,
                                                               bool circadianAllowanceEnabled, std::int64_t now)
{
    // Without a state only these two switches are carried over; the agent count and the pace keep
    // their defaults and the time is not used.
    if (!state) {
        AtmosphereSignals none;
        none.activityMotionEnabled = activityMotionEnabled;
        none.usagePaceColorEnabled = usagePaceColorEnabled;
        return none;
    }
    // A state without usage still goes through, with a default snapshot in its place, so its tasks
    // can be counted.
    const CodexUsageSnapshot usage = state->usage.value_or(CodexUsageSnapshot{});
    return VelmoraMacBoardAtmosphereSource::make(*state, usage, activityMotionEnabled, usagePaceColorEnabled,
                                                 circadianAllowanceEnabled, now)
        .signalsAt(now);
}

void VelmoraMacWindowAtmosphereSignals::setClock(const Clock& clock)
{
    m_clock = &clock;
    refresh();
}

RelayViewModel* VelmoraMacWindowAtmosphereSignals::relayModel() const { return m_relayModel; }

void VelmoraMacWindowAtmosphereSignals::setRelayModel(RelayViewModel* model)
{
    if (m_relayModel == model)
        return;
    m_relayModel = model;
    connectPublications();
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::connectPublications()
{
    // Dropping the old link first keeps at most one, so a change of coordinator or flag cannot
    // lead to two refreshes per publication. The window's activity is no condition here: hiding
    // the window stops the minute, but publications still come through.
    disconnect(m_relayConnection);
    m_relayConnection = {};
    if (RelayViewModel* coordinator = m_relayModel.data(); coordinator && m_followsPublications && m_active)
        m_relayConnection = connect(coordinator, &RelayViewModel::displayedStateChanged, this,
                                    &VelmoraMacWindowAtmosphereSignals::refresh);
}

void VelmoraMacWindowAtmosphereSignals::setFollowsPublications(bool follows)
{
    if (m_followsPublications == follows)
        return;
    m_followsPublications = follows;
    connectPublications();
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    connectPublications();
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::setSelectedProviderRawValue(const QString& value)
{
    if (m_selectedProviderRawValue == value)
        return;
    m_selectedProviderRawValue = value;
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::setActivityMotionEnabled(bool enabled)
{
    if (m_activityMotionEnabled == enabled)
        return;
    m_activityMotionEnabled = enabled;
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::setUsagePaceColorEnabled(bool enabled)
{
    if (m_usagePaceColorEnabled == enabled)
        return;
    m_usagePaceColorEnabled = enabled;
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::setCircadianAllowanceEnabled(bool enabled)
{
    if (m_circadianAllowanceEnabled == enabled)
        return;
    m_circadianAllowanceEnabled = enabled;
    inputChanged();
}

QVariant VelmoraMacWindowAtmosphereSignals::windowActivity() const
{
    return m_windowActivity ? QVariant(*m_windowActivity) : QVariant();
}

void VelmoraMacWindowAtmosphereSignals::setWindowActivity(const QVariant& activity)
{
    // Unknown is kept apart from false: toBool would give false for both, but unknown must count
    // as shown.
    const std::optional<bool> value = activity.isValid() ? std::optional<bool>(activity.toBool()) : std::nullopt;
    if (m_windowActivity == value)
        return;
    m_windowActivity = value;
    inputChanged();
}

void VelmoraMacWindowAtmosphereSignals::inputChanged()
{
    // Only an explicit false counts as hidden.
    const bool shown = m_windowActivity.value_or(true);
    // With a coordinator, active true and activity false, `wanted` is false and the minute stops,
    // yet the refresh below still runs once, because it asks only for m_active.
    const bool wanted = m_active && shown && m_relayModel;
    if (wanted != m_minute.isRunning()) {
        if (wanted)
            m_minute.start();
        else
            m_minute.stop();
    }
    // minuteRefreshRunning is announced by this signal too, so the timeline must be switched
    // before it is emitted.
    emit inputsChanged();
    refresh();
}

void VelmoraMacWindowAtmosphereSignals::refresh()
{
    if (!m_active)
        return;
    // One reading serves the whole pass, so the providers, the displayed state and the pace refer
    // to the same second.
    const std::int64_t now = m_clock->nowEpochSeconds();
    std::optional<VelmoraContentState> state;
    // With no coordinator, or one already destroyed, the state stays empty and the signals fall
    // back to those without a state.
    if (RelayViewModel* coordinator = m_relayModel.data()) {
        VelmoraProviderPageInputs inputs;
        inputs.local = VelmoraLocalProviders::of(*coordinator->publishedState(), now);
        inputs.selectedProviderRawValue = m_selectedProviderRawValue;
        inputs.nowEpochSeconds = now;
        state = velmora_provider_pages::displayedState(inputs);
    }
    const AtmosphereSignals next =
        signalsOf(state, m_activityMotionEnabled, m_usagePaceColorEnabled, m_circadianAllowanceEnabled, now);
    // Bit for bit, so that a pace that is not a number is published once.
    if (next.activeAgentCount == m_signals.activeAgentCount
        && std::memcmp(&next.paceHeadroomFraction, &m_signals.paceHeadroomFraction, sizeof(double)) == 0
        && next.activityMotionEnabled == m_signals.activityMotionEnabled
        && next.usagePaceColorEnabled == m_signals.usagePaceColorEnabled)
        return;
    m_signals = next;
    emit signalsChanged();
}

} // namespace velmora

#include "moc_velmora_mac_window_atmosphere_signals.cpp"
