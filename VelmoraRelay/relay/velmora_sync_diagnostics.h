#pragma once

// An in-memory trace of what cloud sync did: document listener events and publication stages,
// each trace bounded (500 by default, at most 10000) with running totals by key. It records only
// while `enabled` is set, writes no log lines, and is touched only from the main thread.

#include "VelmoraRelay/relay/velmora_publication_attribution.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <type_traits>

namespace velmora {

class Clock;

class VelmoraSyncDiagnostics {
public:
    enum class Trigger { foregroundAttach, observedReattach, callback, bootstrap };
    enum class Operation { attach, detach, initialServer, changedServer, cache, metadataOnly, error, recovery, bootstrap };
    enum class PublicationStage {
        observed,
        unchanged,
        queued,
        replaced,
        submitted,
        accepted,
        failed,
        deliveryFailed,
        retryQueued,
        retrySuperseded,
        duplicateDropped,
    };

    struct Event {
        VelmoraSyncDocument document = VelmoraSyncDocument::status;
        QString layer;
        Operation operation = Operation::attach;
        Trigger trigger = Trigger::callback;
        double wallTime = 0;
        double monotonicTime = 0;
        std::int64_t documentCount = 0;
        std::int64_t bytes = 0;
        bool operator==(const Event&) const = default;
    };

    struct PublicationEvent {
        std::int64_t sequence = 0;
        std::int64_t observation = 0;
        PublicationStage stage = PublicationStage::observed;
        VelmoraPublicationAttribution::Origin origin = VelmoraPublicationAttribution::Origin::ordinaryChange;
        std::optional<VelmoraPublicationAttribution::Reason> primaryReason;
        QList<VelmoraPublicationAttribution::Reason> causes;
        double monotonicTimeMs = 0;

        bool operator==(const PublicationEvent&) const = default;
        static PublicationEvent fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    static constexpr int kDefaultTraceLimit = 500;
    static constexpr int kLargestTraceLimit = 10000;

    // The process-wide recorder over the system clock, made on first use.
    static VelmoraSyncDiagnostics& shared();

    explicit VelmoraSyncDiagnostics(const Clock& clock);
    VelmoraSyncDiagnostics(const VelmoraSyncDiagnostics&) = delete;
    VelmoraSyncDiagnostics& operator=(const VelmoraSyncDiagnostics&) = delete;

    bool enabled = false;
    // Negative or 0: no trace (the totals still count); above 10000 counts as 10000.
    int traceLimit = kDefaultTraceLimit;
    // Handed out by whoever builds attributions (incremented before each one).
    std::int64_t publicationObservation = 0;

    void record(Operation operation, VelmoraSyncDocument document, std::int64_t documentCount, std::int64_t bytes,
                Trigger trigger);
    // Nothing without an attribution. `origin` replaces the attribution's own; without a time the
    // event gets the milliseconds since the recorder was made.
    void recordPublication(PublicationStage stage, const std::optional<VelmoraPublicationAttribution>& attribution,
                           std::optional<VelmoraPublicationAttribution::Origin> origin = std::nullopt,
                           std::optional<double> monotonicTimeMs = std::nullopt);

    const std::deque<Event>& events() const { return m_events; }
    const QHash<QString, std::int64_t>& totals() const { return m_totals; }
    std::int64_t droppedEvents() const { return m_droppedEvents; }
    const std::deque<PublicationEvent>& publicationEvents() const { return m_publicationEvents; }
    const QHash<QString, std::int64_t>& publicationTotals() const { return m_publicationTotals; }
    std::int64_t droppedPublicationEvents() const { return m_droppedPublicationEvents; }
    std::int64_t publicationSequence() const { return m_publicationSequence; }

private:
    int effectiveLimit() const;
    double sinceStart() const;

    const Clock& m_clock;
    const double m_started;
    std::deque<PublicationEvent> m_publicationEvents;
    QHash<QString, std::int64_t> m_publicationTotals;
    std::int64_t m_droppedPublicationEvents = 0;
    std::int64_t m_publicationSequence = 0;
    std::deque<Event> m_events;
    QHash<QString, std::int64_t> m_totals;
    std::int64_t m_droppedEvents = 0;
};

QString rawValue(VelmoraSyncDiagnostics::Trigger value);
QString rawValue(VelmoraSyncDiagnostics::Operation value);
QString rawValue(VelmoraSyncDiagnostics::PublicationStage value);
std::optional<VelmoraSyncDiagnostics::Trigger> fromRawValue(std::type_identity<VelmoraSyncDiagnostics::Trigger>,
                                                            QStringView text);
std::optional<VelmoraSyncDiagnostics::Operation> fromRawValue(std::type_identity<VelmoraSyncDiagnostics::Operation>,
                                                              QStringView text);
std::optional<VelmoraSyncDiagnostics::PublicationStage> fromRawValue(
    std::type_identity<VelmoraSyncDiagnostics::PublicationStage>, QStringView text);

} // namespace velmora
