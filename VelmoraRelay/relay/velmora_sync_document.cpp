/*
 * Gives each sync document its text and cloud path, converts small sync payloads to and from JSON,
 * and passes snapshots on to subscribed readers. Receipts go from bytes to a list of entries,
 * which latestCompletions reduces to one time per task. The channel keeps its last snapshot beside
 * its readers: publish replaces it, add replays it to a newcomer, and finish clears it. Reader
 * callbacks may call back into the channel, so publish and finish do not iterate over the live map
 * while running them.
 */
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/platform/raw_value_table.h"

#include <algorithm>

namespace velmora {

namespace {

// A new document needs a row here for its text, its lookup and its place in allCases(). For six of
// the documents the text is also the last part of the cloud path, so changing it moves the
// document.
constexpr RawValueRow<VelmoraSyncDocument> kDocuments[] = {
    {VelmoraSyncDocument::status, "status"},
    {VelmoraSyncDocument::statusLiveness, "statusLiveness"},
    {VelmoraSyncDocument::islandPreferences, "islandPreferences"},
    {VelmoraSyncDocument::resetCredits, "resetCredits"},
    {VelmoraSyncDocument::board, "board"},
    {VelmoraSyncDocument::boardRetention, "boardRetention"},
    {VelmoraSyncDocument::threadSource, "threadSource"},
    {VelmoraSyncDocument::completionAcknowledgements, "completionAcknowledgements"},
    {VelmoraSyncDocument::boardDispositions, "boardDispositions"},
    {VelmoraSyncDocument::speechRecipients, "speechRecipients"},
};

} // namespace

QString rawValue(VelmoraSyncDocument document) { return rawValueIn(kDocuments, document); }

std::optional<VelmoraSyncDocument> fromRawValue(std::type_identity<VelmoraSyncDocument>, QStringView text)
{
    return valueForRawIn(kDocuments, text);
}

// Hashes the text instead of the enumerator's number, so reordering the enum does not change the
// hash for a given seed.
size_t qHash(VelmoraSyncDocument document, size_t seed) noexcept { return ::qHash(rawValue(document), seed); }

namespace velmora_sync_document {

const QList<VelmoraSyncDocument>& allCases()
{
    static const QList<VelmoraSyncDocument> cases = allCasesIn(kDocuments);
    return cases;
}

QString path(VelmoraSyncDocument document, QStringView tenant)
{
    QString suffix;
    switch (document) {
    case VelmoraSyncDocument::status: suffix = QStringLiteral("/sync/status"); break;
    case VelmoraSyncDocument::statusLiveness: suffix = QStringLiteral("/sync/health"); break;
    case VelmoraSyncDocument::board: suffix = QStringLiteral("/boardSync"); break;
    case VelmoraSyncDocument::boardRetention: suffix = QStringLiteral("/boardSync/manifest"); break;
    // Tenant "t1" with resetCredits gives "velmoraTenants/t1/sync/resetCredits". The board
    // dispositions also come here and so lie under "/sync/", not "/boardSync". A new enumerator
    // takes this branch without a compiler warning.
    default: suffix = QStringLiteral("/sync/") + rawValue(document); break;
    }
    return QStringLiteral("velmoraTenants/") + tenant.toString() + suffix;
}

bool isListenable(VelmoraSyncDocument document)
{
    // There is no default label, so a compiler with switch warnings on reports an enumerator that
    // is not sorted into either group. The return after the switch serves values outside the enum.
    switch (document) {
    case VelmoraSyncDocument::status:
    case VelmoraSyncDocument::statusLiveness:
    case VelmoraSyncDocument::islandPreferences:
    case VelmoraSyncDocument::resetCredits:
    case VelmoraSyncDocument::threadSource:
    case VelmoraSyncDocument::completionAcknowledgements:
    case VelmoraSyncDocument::speechRecipients: return true;
    case VelmoraSyncDocument::board:
    case VelmoraSyncDocument::boardRetention:
    case VelmoraSyncDocument::boardDispositions: return false;
    }
    return false;
}

} // namespace velmora_sync_document

VelmoraSyncWork VelmoraSyncWork::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraSyncWork work;
    work.workRevision = object.required<std::int64_t>("workRevision");
    work.pendingDeliveryCount = object.required<std::int64_t>("pendingDeliveryCount");
    work.failedDeliveryCount = object.required<std::int64_t>("failedDeliveryCount");
    work.nextWorkAtEpochSeconds = object.optional<double>("nextWorkAtEpochSeconds");
    return work;
}

boost::json::value VelmoraSyncWork::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("workRevision", workRevision)
        .put("pendingDeliveryCount", pendingDeliveryCount)
        .put("failedDeliveryCount", failedDeliveryCount)
        .putIfPresent("nextWorkAtEpochSeconds", nextWorkAtEpochSeconds);
    return encoder.take();
}

VelmoraCompletionReceipts::Entry VelmoraCompletionReceipts::Entry::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Entry entry;
    entry.taskId = object.required<QString>("taskId");
    entry.completedAtEpochSeconds = object.required<std::int64_t>("completedAtEpochSeconds");
    entry.expiresAtEpochSeconds = object.required<std::int64_t>("expiresAtEpochSeconds");
    return entry;
}

boost::json::value VelmoraCompletionReceipts::Entry::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("taskId", taskId)
        .put("completedAtEpochSeconds", completedAtEpochSeconds)
        .put("expiresAtEpochSeconds", expiresAtEpochSeconds);
    return encoder.take();
}

VelmoraCompletionReceipts VelmoraCompletionReceipts::fromJson(const json::Decoder& decoder)
{
    VelmoraCompletionReceipts receipts;
    receipts.entries = decoder.object().required<QList<Entry>>("entries");
    return receipts;
}

std::optional<VelmoraCompletionReceipts> VelmoraCompletionReceipts::fromJsonData(const std::optional<QByteArray>& jsonData)
{
    if (!jsonData)
        return std::nullopt;
    // Absent bytes and bytes that do not decode look the same to the caller. A document that
    // decodes with an empty list still gives a value, so "no entries" stays distinct from "no
    // receipts".
    auto decoded = json::decodeJson<VelmoraCompletionReceipts>(*jsonData);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

boost::json::value VelmoraCompletionReceipts::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("entries", entries);
    return encoder.take();
}

QHash<QString, std::int64_t> VelmoraCompletionReceipts::latestCompletions(double now) const
{
    QHash<QString, std::int64_t> latest;
    for (const Entry& entry : entries) {
        // An entry ends exactly at its expiry: with expiry 100 it counts at 99.5 and is skipped at
        // 100. Written as a negation, the test also skips every entry when now is NaN.
        if (!(now < double(entry.expiresAtEpochSeconds)))
            continue;
        // The 0 for an unseen task is also the floor of the result. Entries of one task at 50 and
        // 80 give 80 in either order, and a lone entry at -5 gives 0.
        const std::int64_t previous = latest.value(entry.taskId, 0);
        latest.insert(entry.taskId, std::max(previous, entry.completedAtEpochSeconds));
    }
    return latest;
}

VelmoraSyncChannelEnd VelmoraSyncChannelEnd::of(const VelmoraFirestoreSyncError& error)
{
    // The error is attached to a cancellation too, so a reader has to test cancelled before taking
    // the presence of an error as a failure.
    return {error.kind == VelmoraFirestoreSyncError::Kind::cancelled, error.localizedDescription(), error};
}

void VelmoraSyncChannel::add(const QUuid& id, Subscriber subscriber)
{
    // An id already in the map has its subscriber replaced, and the old one gets no finish call.
    auto& slot = m_subscribers[id];
    slot = std::move(subscriber);
    // There is nothing to replay before the first publish or after a finish. Either callback of a
    // subscriber may be empty and is then skipped.
    if (m_latest && slot.yield)
        slot.yield(*m_latest);
}

void VelmoraSyncChannel::publish(const VelmoraSyncSnapshot& snapshot)
{
    // Stored before the readers are called, so one that joins from inside a callback gets this
    // snapshot from add. It is not among the copied ids, so this loop does not deliver it a second
    // time.
    m_latest = snapshot;
    // A reader may leave (or another join) while it is handed the snapshot: visit a copy of the ids.
    std::vector<QUuid> ids;
    for (const auto& [id, subscriber] : m_subscribers)
        ids.push_back(id);
    for (const QUuid& id : ids) {
        // Looked up again for each id, because an earlier callback may have removed this reader.
        const auto it = m_subscribers.find(id);
        if (it != m_subscribers.end() && it->second.yield) {
            // The copy keeps the function alive during the call. A reader that removes itself from
            // inside it would otherwise destroy the function while it runs.
            const auto yield = it->second.yield;
            yield(snapshot);
        }
    }
}

void VelmoraSyncChannel::remove(const QUuid& id) { m_subscribers.erase(id); }

void VelmoraSyncChannel::finish(const VelmoraSyncChannelEnd& end)
{
    std::map<QUuid, Subscriber> taken;
    // The channel is emptied before any callback runs. A reader added from a finish callback
    // therefore lands in the new map, gets no old snapshot and is not ended by this loop. A remove
    // made meanwhile leaves the loop's map intact, so that reader is still finished.
    taken.swap(m_subscribers);
    m_latest.reset();
    for (auto& [id, subscriber] : taken) {
        if (subscriber.finish)
            subscriber.finish(end);
    }
}

} // namespace velmora
