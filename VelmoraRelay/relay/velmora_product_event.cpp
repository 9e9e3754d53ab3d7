/*
 * Names the product milestones, passes them through a sender that answers false on every path, and
 * keeps one stored flag per milestone so that a delivered one is not sent again. The recorder
 * checks the flag, calls its sink and sets the flag only after the sink answers true. A separate
 * check looks through task and usage snapshots for anything worth showing.
 */
#include "VelmoraRelay/relay/velmora_product_event.h"

#include "VelmoraRelay/relay/velmora_cloud_app.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <cmath>

namespace velmora {

namespace {

// These names also end the flag keys, so renaming one makes an already recorded milestone look
// unrecorded.
constexpr RawValueRow<VelmoraProductEvent> kEvents[] = {
    {VelmoraProductEvent::signUp, "sign_up"},
    {VelmoraProductEvent::login, "login"},
    {VelmoraProductEvent::relayLinked, "relay_linked"},
    {VelmoraProductEvent::measurementStarted, "measurement_started"},
    {VelmoraProductEvent::setupStarted, "setup_started"},
    {VelmoraProductEvent::setupFailed, "setup_failed"},
    {VelmoraProductEvent::deviceConnected, "device_connected"},
    {VelmoraProductEvent::productValueReady, "product_value_ready"},
};

// Both ends count: 0 and 1 pass, while 1.01, -0.1 and NaN do not.
bool isUsedFraction(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

} // namespace

QString rawValue(VelmoraProductEvent event) { return rawValueIn(kEvents, event); }

std::optional<VelmoraProductEvent> fromRawValue(std::type_identity<VelmoraProductEvent>, QStringView text)
{
    return valueForRawIn(kEvents, text);
}

size_t qHash(VelmoraProductEvent event, size_t seed) noexcept { return ::qHash(rawValue(event), seed); }

namespace velmora_product_event {
const QList<VelmoraProductEvent>& allCases()
{
    static const QList<VelmoraProductEvent> cases = allCasesIn(kEvents);
    return cases;
}
} // namespace velmora_product_event

bool logProductEvent(VelmoraProductEvent event)
{
    return logProductEvent(event, VelmoraCloudApps::shared(), VelmoraQAConfiguration::current());
}

bool logProductEvent(VelmoraProductEvent event, const VelmoraCloudApps& apps,
                     const std::optional<VelmoraQAConfiguration>& qa)
{
    (void)event;
    if (qa)
        return false;
    if (!apps.app(QString::fromLatin1(VelmoraCloudApp::defaultName)))
        return false;
    // There is no analytics client to hand the event to: it is not sent.
    return false;
}

VelmoraFunnelMeasurement& VelmoraFunnelMeasurement::shared()
{
    // The object is never deleted, so it stays usable while other statics are destroyed at exit.
    // The lambda picks the one-argument overload of logProductEvent.
    static VelmoraFunnelMeasurement* measurement = new VelmoraFunnelMeasurement(
        DefaultsStore::standard(), [](VelmoraProductEvent event) { return logProductEvent(event); },
        QStringLiteral("velmora-funnel-v1."));
    return *measurement;
}

VelmoraFunnelMeasurement::VelmoraFunnelMeasurement(std::shared_ptr<DefaultsStore> defaults, Sink sink, QString prefix)
    : m_defaults(std::move(defaults)), m_sink(std::move(sink)), m_prefix(std::move(prefix))
{
}

QString VelmoraFunnelMeasurement::flagKey(VelmoraProductEvent event) const { return m_prefix + rawValue(event); }

void VelmoraFunnelMeasurement::recordOnce(VelmoraProductEvent event)
{
    const QString key = flagKey(event);
    // A flag that was never stored reads as not recorded. Without a store nothing is remembered,
    // and each call reaches the sink.
    if (m_defaults && m_defaults->boolean(key).value_or(false))
        return;
    // The sink runs before the flag is written; the other order would mark an undelivered
    // milestone as done and end its retries.
    if (!m_sink || !m_sink(event))
        return;
    if (m_defaults)
        (void)m_defaults->set(key, true);
}

bool hasProductValue(const QList<CodexTaskSnapshot>& tasks, const QList<CodexUsageSnapshot>& usage)
{
    if (!tasks.isEmpty())
        return true;
    for (const CodexUsageSnapshot& snapshot : usage) {
        // A sample or non-current snapshot is passed over whole, even if one of its windows holds
        // a fraction such as 0.4.
        if (snapshot.isSample || snapshot.availability != CodexUsageAvailability::current)
            continue;
        for (const auto& window : snapshot.windows) {
            if (isUsedFraction(window.usedFraction))
                return true;
        }
        for (const auto& window : snapshot.allowanceWindows) {
            if (isUsedFraction(window.usedFraction))
                return true;
        }
        for (const auto& window : snapshot.quotaWindows) {
            if (isUsedFraction(window.usedFraction))
                return true;
        }
    }
    return false;
}

} // namespace velmora
