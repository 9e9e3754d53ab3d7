#pragma once

// The working state of the calibrated work value model: the calibration being built, the local
// usage reader that follows the Codex agent's rollout logs, the reader of the provider's records,
// the public rate cards with one state per pricing, the rate retained from an earlier
// calibration, the last valid snapshot and the events recorded in the current allowance window.
// The state and its persisted records are kept here; estimating from them happens elsewhere.

#include "VelmoraRelay/model/codex_work_value_snapshot.h"
#include "VelmoraRelay/work_value/codex_work_value_calibration.h"
#include "VelmoraRelay/work_value/codex_work_value_pricing.h"
#include "VelmoraRelay/work_value/codex_work_value_public_rate_card.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class Cancellation;

// How far one rollout log has been followed.
struct CodexWorkValueRolloutCursor {
    std::uint64_t offset = 0;
    std::uint64_t inode = 0;
    // Bytes read but not consumed (an incomplete last line).
    QByteArray pending;
    // A line too long to keep is being skipped to its end.
    bool skippingLongLine = false;
    std::optional<QString> model;
    std::optional<QString> effort;
    std::optional<QString> speed;
    std::optional<CodexWorkValuePricing::Tokens> previous;
    std::int64_t minimumTimestamp = 0;
};

// The reader that follows the rollout logs (one JSON object per line) in the Codex home folder.
class CodexWorkValueUsageReader {
public:
    explicit CodexWorkValueUsageReader(QUrl home) : m_homeURL(std::move(home)) {}

    // Fixed at creation.
    const QUrl& homeURL() const { return m_homeURL; }

    QMap<QString, CodexWorkValueRolloutCursor> cursors;
    std::optional<std::int64_t> startedAt;
    QMap<QString, std::int64_t> observedEvents;

private:
    QUrl m_homeURL;
};

// One usage event recorded in the current allowance window.
struct CodexWorkValueRecordedEvent {
    // The allowance window as observed with the event.
    struct Allowance {
        double usedPercent = 0;
        std::int64_t resetAt = 0;
        std::int64_t durationMinutes = 0;
        QString plan;
    };

    CodexWorkValueRecordedEvent(std::int64_t timestamp, std::optional<Allowance> allowance,
                                CodexWorkValueCalibration::Delta delta)
        : m_timestamp(timestamp), m_allowance(std::move(allowance)), m_delta(std::move(delta))
    {
    }

    // Fixed at creation.
    std::int64_t timestamp() const { return m_timestamp; }
    const std::optional<Allowance>& allowance() const { return m_allowance; }
    const CodexWorkValueCalibration::Delta& delta() const { return m_delta; }

    std::optional<QString> model;
    std::optional<CodexWorkValuePricing::Tokens> tokens;
    std::optional<QString> effort;
    std::optional<QString> speed;

private:
    std::int64_t m_timestamp;
    std::optional<Allowance> m_allowance;
    CodexWorkValueCalibration::Delta m_delta;
};

// The reader of the provider's own records, which produces the source evidence. At most one read
// runs at a time; tearing the reader down cancels it. It never follows a redirect.
class CodexWorkValueProviderReader {
public:
    explicit CodexWorkValueProviderReader(QUrl home);
    ~CodexWorkValueProviderReader();
    CodexWorkValueProviderReader(const CodexWorkValueProviderReader&) = delete;
    CodexWorkValueProviderReader& operator=(const CodexWorkValueProviderReader&) = delete;

    const QUrl& home() const { return m_home; }
    std::optional<QString> scope() const;
    std::int64_t lastAttempt() const;
    std::optional<CodexWorkValueSourceEvidence> cached() const;

    // Records a read about to run for `scope` at `now` and hands back its cancellation; nothing
    // when a read is already running.
    std::shared_ptr<Cancellation> beginRead(std::optional<QString> scope, std::int64_t now);
    // Ends the read begun with `read`, keeping its evidence when there is some. A read that is no
    // longer the running one (cancelled or superseded) changes nothing.
    void finishRead(const std::shared_ptr<Cancellation>& read, std::optional<CodexWorkValueSourceEvidence> evidence);
    bool isReading() const;

    // The answer to a redirect of one of its requests: none, so it is not followed.
    static std::optional<QUrl> redirectTarget(const QUrl& proposed) { return std::nullopt; }

private:
    const QUrl m_home;
    mutable std::mutex m_lock;
    std::optional<QString> m_scope;
    std::int64_t m_lastAttempt = 0;
    std::optional<CodexWorkValueSourceEvidence> m_cached;
    std::shared_ptr<Cancellation> m_inFlight;
};

class CodexWorkValueTracker {
public:
    // The rate retained from an earlier calibration.
    struct RetainedRate {
        QString accountKey;
        QString plan;
        std::int64_t durationMinutes = 0;
        QString pricingVersion;
        double usdPerPoint = 0;
        std::optional<double> creditsPerPoint;
        std::int64_t calibrationAt = 0;
        std::int64_t sourceResetAt = 0;
        std::int64_t sampleCount = 0;
        double observedPoints = 0;

        static RetainedRate fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    // The state kept for one public pricing.
    struct PublicState {
        explicit PublicState(QString pricingVersion = {}) : pricingVersion(std::move(pricingVersion)) {}

        QString pricingVersion;
        CodexWorkValueCalibration calibration;
        std::optional<CodexWorkValueSnapshot> lastValid;
        std::optional<RetainedRate> retained;

        static PublicState fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    using PublicRateCards = std::function<QList<CodexWorkValuePublicRateCard>(std::int64_t)>;

    CodexWorkValueTracker(QUrl codexHome, std::shared_ptr<CodexWorkValueProviderReader> providerReader,
                          std::optional<QString> storePath, PublicRateCards publicRateCards);

    CodexWorkValueCalibration calibration;
    CodexWorkValueUsageReader reader;
    const std::shared_ptr<CodexWorkValueProviderReader> providerReader;
    const std::optional<QString> storePath;
    const PublicRateCards publicRateCards;
    std::optional<QString> scope;
    std::optional<QString> restoredScope;
    std::int64_t lastSavedAt = 0;
    QMap<std::int64_t, std::int64_t> localTokensByDay;
    std::optional<std::int64_t> historyStartsAt;
    std::optional<CodexWorkValueSnapshot> lastValid;
    std::optional<RetainedRate> retained;
    QMap<QString, PublicState> publicStates;
    QSet<QString> publicNeedsHistoryReplay;
    std::optional<CodexWorkValueCalibration::Point> lastObservation;
    QList<CodexWorkValueRecordedEvent> windowEvents;
    bool windowEventsComplete = false;
};

} // namespace velmora
