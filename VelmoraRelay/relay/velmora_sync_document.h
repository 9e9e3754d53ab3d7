#pragma once

#include "VelmoraRelay/relay/velmora_firestore_sync_error.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>

namespace velmora {

// The synced documents of a relay tenant; the raw value is the case name.
enum class VelmoraSyncDocument {
    status,
    statusLiveness,
    islandPreferences,
    resetCredits,
    board,
    boardRetention,
    threadSource,
    completionAcknowledgements,
    boardDispositions,
    speechRecipients,
};

QString rawValue(VelmoraSyncDocument document);
std::optional<VelmoraSyncDocument> fromRawValue(std::type_identity<VelmoraSyncDocument>, QStringView text);
size_t qHash(VelmoraSyncDocument document, size_t seed = 0) noexcept;

namespace velmora_sync_document {
const QList<VelmoraSyncDocument>& allCases();
// "velmoraTenants/<tenant>" + the document's suffix ("/sync/status", "/sync/health",
// "/boardSync", "/boardSync/manifest", else "/sync/<raw value>"). The tenant is not checked.
QString path(VelmoraSyncDocument document, QStringView tenant);
// The documents the cloud document listener accepts subscriptions for.
bool isListenable(VelmoraSyncDocument document);
} // namespace velmora_sync_document

// One delivery of a document: its fields as a JSON object (absent when the document is missing).
struct VelmoraSyncSnapshot {
    std::optional<QByteArray> data;
    bool isFromCache = false;
    bool operator==(const VelmoraSyncSnapshot&) const = default;
};

// The envelope of a single synced value; every key is optional.
template <class Value>
struct VelmoraSyncValue {
    std::optional<Value> value;
    std::optional<double> expiresAt;
    std::optional<double> logicalExpiresAt;

    // The logical expiry wins over the stored one, even when it is later.
    double effectiveExpiry() const
    {
        if (logicalExpiresAt)
            return *logicalExpiresAt;
        if (expiresAt)
            return *expiresAt;
        return std::numeric_limits<double>::infinity();
    }
    // A value to use at `now` (seconds since 1970): present and not yet expired.
    bool isCurrent(double now) const { return value.has_value() && now < effectiveExpiry(); }

    static VelmoraSyncValue fromJson(const json::Decoder& decoder)
    {
        const json::KeyedDecoder object = decoder.object();
        VelmoraSyncValue result;
        result.value = object.template optional<Value>("value");
        result.expiresAt = object.template optional<double>("expiresAt");
        result.logicalExpiresAt = object.template optional<double>("logicalExpiresAt");
        return result;
    }
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const
    {
        json::ObjectEncoder encoder(userInfo);
        encoder.putIfPresent("value", value).putIfPresent("expiresAt", expiresAt).putIfPresent("logicalExpiresAt",
                                                                                            logicalExpiresAt);
        return encoder.take();
    }
};

// The bridge's delivery-work summary of a tenant.
struct VelmoraSyncWork {
    std::int64_t workRevision = 0;
    std::int64_t pendingDeliveryCount = 0;
    std::int64_t failedDeliveryCount = 0;
    std::optional<double> nextWorkAtEpochSeconds;

    bool operator==(const VelmoraSyncWork&) const = default;
    static VelmoraSyncWork fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// The completions the user's other devices acknowledged.
struct VelmoraCompletionReceipts {
    struct Entry {
        QString taskId;
        std::int64_t completedAtEpochSeconds = 0;
        std::int64_t expiresAtEpochSeconds = 0;

        bool operator==(const Entry&) const = default;
        static Entry fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };
    QList<Entry> entries;

    bool operator==(const VelmoraCompletionReceipts&) const = default;
    static VelmoraCompletionReceipts fromJson(const json::Decoder& decoder);
    // The receipts of a synced document's bytes; none without bytes or when they do not decode.
    static std::optional<VelmoraCompletionReceipts> fromJsonData(const std::optional<QByteArray>& jsonData);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    // Task → latest completion time among the entries that have not expired at `now`
    // (never below 0).
    QHash<QString, std::int64_t> latestCompletions(double now) const;
};

// How a channel's readers learn that it ended: cancelled (the subscription was torn down) or the
// listener's own failure, with its message and, where the listener raised it, the error itself.
// An end that is neither cancelled nor carries an error is a normal end.
struct VelmoraSyncChannelEnd {
    bool cancelled = true;
    QString message;
    std::optional<VelmoraFirestoreSyncError> error;

    // The end for an error: `cancelled` for a cancellation, the error's message.
    static VelmoraSyncChannelEnd of(const VelmoraFirestoreSyncError& error);
};

// One document's latest snapshot in a cloud listener's update list.
namespace VelmoraDeviceSync {
struct Update {
    VelmoraSyncDocument document = VelmoraSyncDocument::status;
    VelmoraSyncSnapshot snapshot;
    bool operator==(const Update&) const = default;
};
} // namespace VelmoraDeviceSync

// Fans one document's snapshots out to its readers. A reader that joins receives the latest
// snapshot at once and then every later one. Not thread-safe: its owner serialises the calls.
class VelmoraSyncChannel {
public:
    struct Subscriber {
        std::function<void(const VelmoraSyncSnapshot&)> yield;
        std::function<void(const VelmoraSyncChannelEnd&)> finish;
    };

    void add(const QUuid& id, Subscriber subscriber);
    void publish(const VelmoraSyncSnapshot& snapshot);
    // Drops the reader without finishing it.
    void remove(const QUuid& id);
    // Ends every reader with `end` and forgets the latest snapshot.
    void finish(const VelmoraSyncChannelEnd& end);

    const std::optional<VelmoraSyncSnapshot>& latest() const { return m_latest; }
    int subscriberCount() const { return int(m_subscribers.size()); }

private:
    std::map<QUuid, Subscriber> m_subscribers;
    std::optional<VelmoraSyncSnapshot> m_latest;
};

} // namespace velmora
