#pragma once

// The product milestones reported to the cloud platform's analytics as named events, the guarded
// sender and the once-per-installation recorder of the funnel milestones.
//
// No analytics client ships on this platform: the sender never delivers, so it reports "not
// sent" and the funnel records no milestone.

#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace velmora {

class DefaultsStore;
class VelmoraCloudApps;
struct CodexTaskSnapshot;
struct CodexUsageSnapshot;

// Declaration order; the raw value is the analytics event name.
enum class VelmoraProductEvent {
    signUp,
    login,
    relayLinked,
    measurementStarted,
    setupStarted,
    setupFailed,
    deviceConnected,
    productValueReady,
};

QString rawValue(VelmoraProductEvent event);
// Exact and case-sensitive.
std::optional<VelmoraProductEvent> fromRawValue(std::type_identity<VelmoraProductEvent>, QStringView text);
size_t qHash(VelmoraProductEvent event, size_t seed = 0) noexcept;

namespace velmora_product_event {
const QList<VelmoraProductEvent>& allCases();
} // namespace velmora_product_event

// Sends the event when analytics may be used and says whether it was sent: never under a QA
// configuration, never without the default cloud app, and never on this platform, which has no
// analytics client. Main thread.
bool logProductEvent(VelmoraProductEvent event);
bool logProductEvent(VelmoraProductEvent event, const VelmoraCloudApps& apps,
                     const std::optional<VelmoraQAConfiguration>& qa);

// Records each milestone once per installation: a milestone whose flag is set is not sent again;
// one the sink did not deliver is tried again at its next occasion. Main thread.
class VelmoraFunnelMeasurement {
public:
    using Sink = std::function<bool(VelmoraProductEvent)>;

    // The standard defaults, logProductEvent and "velmora-funnel-v1.", made on first use.
    static VelmoraFunnelMeasurement& shared();

    VelmoraFunnelMeasurement(std::shared_ptr<DefaultsStore> defaults, Sink sink, QString prefix);

    void recordOnce(VelmoraProductEvent event);
    // prefix + the event's raw value.
    QString flagKey(VelmoraProductEvent event) const;

private:
    std::shared_ptr<DefaultsStore> m_defaults;
    Sink m_sink;
    QString m_prefix;
};

// Whether the picture holds something of value: a task, or a used fraction within 0 to 1 (finite)
// in a window, allowance window or quota window of a current snapshot that is no sample.
bool hasProductValue(const QList<CodexTaskSnapshot>& tasks, const QList<CodexUsageSnapshot>& usage);

} // namespace velmora
