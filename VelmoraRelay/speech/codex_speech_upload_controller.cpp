/*
 * Uploads spoken responses for one bound scope, once the user has consented and the content key
 * has been delivered to the recipient devices. Documents wait in a map by thread until a single
 * upload loop takes the newest, syncs the recipient keys and sends it, retrying or rejecting on
 * failure. Coroutines can outlive the binding they began under, so they hold a QPointer and a copy
 * of m_generation and compare both after waiting. cancelPendingWork replaces the generation, which
 * makes earlier work stop without touching newer state.
 */
#include "VelmoraRelay/speech/codex_speech_upload_controller.h"

#include "VelmoraRelay/speech/codex_speech_text.h"

#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroTask>

#include <algorithm>

namespace velmora {

namespace {

using Controller = CodexSpeechUploadController;

CodexSpeechSyncFailure cancelled() { return CodexSpeechCancelled{}; }
CodexSpeechSyncFailure suspendedAccess() { return BridgeFailure(VelmoraRelayAuthorizationError::suspended()); }

// A fixed order lets two recipient lists be compared with == whatever order they arrived in.
QList<CodexSpeechRecipient> sortedByDevice(QList<CodexSpeechRecipient> recipients)
{
    std::stable_sort(recipients.begin(), recipients.end(),
                     [](const CodexSpeechRecipient& a, const CodexSpeechRecipient& b) { return a.deviceID < b.deviceID; });
    return recipients;
}

// The publisher's access is present and no longer current.
bool accessLost(const BridgePublisher& publisher)
{
    // A publisher without authorization does not count as lost here, whereas accessIsCurrent
    // demands one.
    return publisher.authorization() && !publisher.authorization()->isCurrent();
}

} // namespace

// No delay means that trying again is pointless; runUploadLoop then files the response as
// rejected. Failures that do not come from the bridge, such as a recipient key that cannot be used
// for wrapping, end up here.
std::optional<double> speechRetryDelay(const CodexSpeechSyncFailure& failure)
{
    if (const auto* bridge = std::get_if<BridgeFailure>(&failure))
        return bridgeRetryDelay(*bridge);
    return std::nullopt;
}

Controller::Consent Controller::Consent::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    return {o.required<int>("version"), o.required<QString>("scopeID"), o.required<QString>("keyID"),
            o.required<std::int64_t>("enabledAfter")};
}

boost::json::value Controller::Consent::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("version", version).put("scopeID", scopeID).put("keyID", keyID).put("enabledAfter", enabledAfter);
    return e.take();
}

Controller::CodexSpeechUploadController(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_defaults(dependencies.defaults ? std::move(dependencies.defaults) : DefaultsStore::standard())
    , m_keychain(std::move(dependencies.keychain))
    , m_authority(std::move(dependencies.authority))
    , m_services(std::move(dependencies.services))
    , m_clock(dependencies.clock ? *dependencies.clock : SystemClock::shared())
    , m_scheduler(dependencies.scheduler ? *dependencies.scheduler : SystemScheduler::shared())
    , m_generation(QUuid::createUuid())
{
    // Filled in before any binding, because bind hands m_services to the publisher, which seals
    // through it.
    if (!m_services.speech)
        m_services.speech = std::make_shared<CodexSpeechSealer>();
}

// Signals running work to stop; coroutines still waiting then find their QPointer null.
Controller::~CodexSpeechUploadController() { cancelPendingWork(); }

// Taken from the monotonic clock, so changing the system time does not shift the sync policy's
// deadlines. Document times use the wall clock instead.
double Controller::uptime() const
{
    return std::chrono::duration<double>(m_clock.monotonic()).count();
}

QString Controller::consentKey() const { return QString::fromLatin1(kConsentKeyPrefix) + m_scopeID; }

bool Controller::accessIsCurrent() const
{
    return m_publisher && m_publisher->authorization() && m_publisher->authorization()->isCurrent();
}

// Consent and key alone are not enough, as access can lapse at any time, so callers ask again
// after waiting.
bool Controller::isUploadReady() const { return m_consent && m_contentKey && accessIsCurrent(); }

// ---- binding ----

QCoro::Task<void> Controller::configure(QString endpoint, QString credential)
{
    // The work runs in a static coroutine that holds a QPointer, so it can notice that the
    // controller was destroyed while it waited.
    auto task = bind(QPointer<Controller>(this), std::move(endpoint), std::move(credential));
    co_await std::move(task);
}

QCoro::Task<void> Controller::bind(QPointer<Controller> self, QString endpoint, QString credential)
{
    // Comes first so that work of the former binding sees a new generation before the state below
    // is cleared. Published and rejected IDs, sync policy and streamed recipients all belong to
    // that former binding.
    self->cancelPendingWork();
    self->m_published.clear();
    self->m_rejected.clear();
    self->m_policy = {};
    self->m_streamedRecipients.reset();
    self->m_consent.reset();
    self->m_contentKey.reset();

    self->m_publisher = BridgePublisher::make(endpoint, credential, *self->m_authority, self->m_services);
    if (!self->m_publisher || !self->accessIsCurrent()) {
        // An empty scope marks the controller as unbound, and changeUploads then refuses to enable
        // uploads.
        self->m_scopeID.clear();
        co_return;
    }
    self->m_scopeID = self->m_publisher->authorization()->scope.storageIdentifier();

    const std::optional<QByteArray> stored = self->m_defaults->data(self->consentKey());
    if (!stored)
        co_return;
    const auto consent = json::decodeJson<Consent>(*stored);
    // A record of another version or scope is ignored, which leaves uploads off until the user
    // enables them again.
    if (!consent || consent->version != 3 || consent->scopeID != self->m_scopeID)
        co_return;

    const QUuid generation = self->m_generation;
    const QString scopeID = self->m_scopeID;
    auto read = co_await self->m_keychain.read(QString::fromLatin1(kSpeechContentAccountPrefix) + scopeID);
    // A newer binding or cancellation took over while the keychain answered.
    if (!self || self->m_generation != generation || self->m_scopeID != scopeID)
        co_return;
    if (!read || !read->has_value())
        co_return;
    const std::optional<CodexSpeechContentKey> key = speechContentKey(**read);
    // Consent counts only for the key it was given with. If the keychain now holds another one,
    // uploads stay off.
    if (!key || key->keyID() != consent->keyID)
        co_return;
    // Both are set together and only after the checks, so isUploadReady cannot turn true halfway
    // through a binding.
    self->m_consent = *consent;
    self->m_contentKey = *key;
}

// ---- consent ----

QCoro::Task<bool> Controller::setUploadsEnabled(bool enabled, qint64 enabledAfter)
{
    auto task = changeUploads(QPointer<Controller>(this), enabled, enabledAfter);
    const bool changed = co_await std::move(task);
    co_return changed;
}

QCoro::Task<bool> Controller::changeUploads(QPointer<Controller> self, bool enabled, qint64 enabledAfter)
{
    // Consent is withdrawn from memory and from the store before anything can fail, so a false
    // result leaves uploads off. Turning off stops there and needs neither a scope nor current
    // access. The content key may stay in memory, since isUploadReady is false without consent.
    self->cancelPendingWork();
    self->m_consent.reset();
    self->m_defaults->remove(self->consentKey());
    if (!enabled)
        co_return true;
    if (self->m_scopeID.isEmpty() || !self->accessIsCurrent())
        co_return false;

    const QUuid generation = self->m_generation;
    const QString scopeID = self->m_scopeID;
    // A copy, because a new binding may replace m_publisher during the waits below.
    const BridgePublisher publisher = *self->m_publisher;
    auto loaded = co_await loadOrCreateSpeechContentKey(scopeID, self->m_keychain);
    if (!loaded || !self || self->m_generation != generation)
        co_return false;
    const CodexSpeechContentKey key = *loaded;

    // The devices must have the key before consent is recorded; otherwise responses could be
    // uploaded that they have no key to open. A sync that is merely rate limited also makes the
    // call return false.
    auto synced = co_await self->syncRecipientKeys(publisher, key);
    if (!synced || !self || self->m_generation != generation || self->m_scopeID != scopeID || !self->accessIsCurrent())
        co_return false;

    const Consent consent{3, scopeID, key.keyID(), enabledAfter};
    const Expected<QByteArray> encoded = json::encodeJson(consent);
    // Written to the store before memory is updated, so uploads do not run on a consent that would
    // be gone after a restart.
    if (!encoded || !self->m_defaults->set(self->consentKey(), *encoded))
        co_return false;
    self->m_contentKey = key;
    self->m_consent = consent;
    co_return true;
}

// ---- queue and upload task ----

void Controller::enqueueReply(const QString& threadID, const QString& title, const CodexFinalResponse& response)
{
    if (const std::optional<CodexSpeechDocument> document = makeSpeechDocument(threadID, title, response))
        enqueue(*document);
}

void Controller::enqueue(const CodexSpeechDocument& document)
{
    if (!isUploadReady())
        return;
    const std::int64_t now = m_clock.nowEpochSeconds();
    const std::int64_t earliest = std::max(m_consent->enabledAfter, now) - kAcceptanceWindowSeconds;
    // A completion time ahead of the clock is refused; one equal to now passes.
    if (document.completedAtEpochSeconds < earliest || document.completedAtEpochSeconds > now)
        return;
    // One response ID is remembered per thread, so a repeat of the last response is skipped while
    // a new response in the same thread goes through.
    const auto handled = [&](const QMap<QString, QString>& map) {
        const auto it = map.constFind(document.threadID);
        return it != map.cend() && *it == document.responseID;
    };
    if (handled(m_published) || handled(m_rejected))
        return;
    // Replaces a document of the same thread that is still waiting, so only the one handed in last
    // is uploaded.
    m_pending.insert(document.threadID, document);
    startUploadTaskIfNeeded();
}

void Controller::startUploadTaskIfNeeded()
{
    // A set m_uploadTask means a loop is scheduled or running, and it will find the new document
    // in m_pending by itself.
    if (m_uploadTask || !m_contentKey || !m_publisher)
        return;
    // Set before the call is queued, so a second document arriving in the same turn does not start
    // a second loop. The lambda copies publisher, key and generation, which ties the loop to the
    // present binding.
    m_uploadTask = std::make_shared<Cancellation>();
    // The task starts in a later turn of the event loop, so documents handed in together are all
    // waiting when it picks the newest.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<Controller>(this), publisher = *m_publisher, key = *m_contentKey, generation = m_generation,
         cancellation = m_uploadTask] { runUploadLoop(self, publisher, key, generation, cancellation); },
        Qt::QueuedConnection);
}

// Works through m_pending one document at a time. Leaving by break reaches the cleanup at the end;
// co_return is used where the generation has moved on and the members belong to newer work.
QCoro::Task<void> Controller::runUploadLoop(QPointer<Controller> self, BridgePublisher publisher,
                                            CodexSpeechContentKey key, QUuid generation,
                                            std::shared_ptr<Cancellation> cancellation)
{
    while (holds(self, generation)) {
        if (!self->isUploadReady() || cancellation->isCancelled() || self->m_pending.isEmpty())
            break;
        // The strict comparison keeps the first of equals: with completion times 10, 30 and 30 in
        // thread ID order, the second entry is taken.
        auto newest = self->m_pending.begin();
        for (auto it = self->m_pending.begin(); it != self->m_pending.end(); ++it) {
            if (it->completedAtEpochSeconds > newest->completedAtEpochSeconds)
                newest = it;
        }
        const CodexSpeechDocument document = *newest;
        self->m_pending.erase(newest);
        // The same response can be queued again while its upload is still under way, because it
        // enters m_published only afterwards. This second check drops it. contains is needed as
        // well, since value gives an empty string for an unknown thread, which would equal an
        // empty response ID.
        if (self->m_published.value(document.threadID) == document.responseID && self->m_published.contains(document.threadID))
            continue;
        if (self->m_rejected.value(document.threadID) == document.responseID && self->m_rejected.contains(document.threadID))
            continue;

        // Runs before each upload so that the devices hold the key first. When the key was
        // delivered recently the gate answers without a request.
        auto synced = co_await self->syncRecipientKeys(publisher, key);
        if (!holds(self, generation))
            co_return;
        std::optional<CodexSpeechSyncFailure> failure;
        if (synced) {
            // Access may have lapsed during the sync, so readiness is tested again before the
            // document is sent.
            if (!self->isUploadReady() || cancellation->isCancelled())
                break;
            auto uploaded = co_await publisher.putSpeechResponse(document, key.bytes);
            if (!holds(self, generation))
                co_return;
            if (uploaded) {
                if (!usable(self, generation, *cancellation))
                    break;
                self->m_published.insert(document.threadID, document.responseID);
                continue;
            }
            failure = CodexSpeechSyncFailure(uploaded.error());
        } else {
            failure = synced.error();
        }
        if (!usable(self, generation, *cancellation))
            break;
        const std::optional<double> delay = speechRetryDelay(*failure);
        // A final failure concerns this response only: enqueue will skip it from now on, and the
        // loop goes on with the next document.
        if (!delay) {
            self->m_rejected.insert(document.threadID, document.responseID);
            continue;
        }
        // If the thread received another document during the waits, that one stays and the failed
        // one is given up.
        if (!self->m_pending.contains(document.threadID))
            self->m_pending.insert(document.threadID, document);
        // The pause holds up the whole queue, since m_uploadTask stays set and no other loop can
        // start. Cancelling ends it early with false.
        const bool slept = co_await sleepUnlessCancelled(self->m_scheduler, secondsAsDelay(*delay), cancellation);
        if (!slept)
            break;
    }
    // After a cancellation m_uploadTask may already hold the token of a newer loop, which must not
    // be cleared here.
    if (holds(self, generation))
        self->m_uploadTask.reset();
}

bool Controller::holds(const QPointer<Controller>& self, const QUuid& generation)
{
    return self && self->m_generation == generation;
}

bool Controller::usable(const QPointer<Controller>& self, const QUuid& generation, const Cancellation& cancellation)
{
    return holds(self, generation) && self->accessIsCurrent() && !cancellation.isCancelled();
}

// Only builds the document: consent and access are not looked at and nothing is queued. Null when
// the thread has no final reply or nothing speakable in it.
std::shared_ptr<const CodexSpeechDocument> Controller::speechDocument(const CodexRuntimeThread& thread) const
{
    std::optional<CodexSpeechDocument> document = makeSpeechDocument(thread.id, thread.title, thread.latestFinalResponse);
    if (!document)
        return nullptr;
    return std::make_shared<const CodexSpeechDocument>(std::move(*document));
}

// Ends uploads and key sync but keeps consent, key, sync policy and the published and rejected
// IDs; callers clear what they need to. Dropping m_recipientSync lets the next sync start afresh
// instead of joining the cancelled one, whose waiters hold their own copy of the outcome.
void Controller::cancelPendingWork()
{
    m_generation = QUuid::createUuid();
    if (m_uploadTask)
        m_uploadTask->cancel();
    m_uploadTask.reset();
    m_pending.clear();
    if (m_recipientSync)
        m_recipientSync->cancellation->cancel();
    m_recipientSync.reset();
}

// Refreshes the recipient keys and discards the result; m_pending is not touched here.
QCoro::Task<void> Controller::resumePendingUploads()
{
    if (!m_contentKey || !m_publisher || !isUploadReady())
        co_return;
    auto task = syncRecipientKeys(*m_publisher, *m_contentKey);
    co_await std::move(task);
}

QCoro::Task<void> Controller::applyStreamedRecipients(QList<CodexSpeechRecipient> recipients)
{
    const QList<CodexSpeechRecipient> sorted = sortedByDevice(std::move(recipients));
    if (m_streamedRecipients && *m_streamedRecipients == sorted)
        co_return;
    // Stored even while uploads are off, so a later sync can use the list instead of asking the
    // bridge for it.
    m_streamedRecipients = sorted;
    // Makes a sync due at once for the changed list, unless a rate limit in retryNotBefore still
    // holds it back.
    m_policy.nextRefreshAt = 0;
    if (!m_contentKey || !m_publisher || !isUploadReady())
        co_return;
    auto task = syncRecipientKeys(*m_publisher, *m_contentKey);
    co_await std::move(task);
}

// ---- recipient key sync ----

QCoro::Task<CodexSpeechSyncResult> Controller::syncRecipientKeys(BridgePublisher publisher, CodexSpeechContentKey key)
{
    auto task = gateRecipientKeySync(QPointer<Controller>(this), std::move(publisher), std::move(key));
    CodexSpeechSyncResult result = co_await std::move(task);
    co_return result;
}

// Lets one sync run at a time and decides whether a new one is due. Later callers wait for the
// running one and receive its result.
QCoro::Task<CodexSpeechSyncResult> Controller::gateRecipientKeySync(QPointer<Controller> self, BridgePublisher publisher,
                                                                    CodexSpeechContentKey key)
{
    if (!self)
        co_return unexpected(cancelled());
    if (self->m_recipientSync) {
        // Copied to a local because m_recipientSync may be reset while this caller waits.
        const SharedOutcome<CodexSpeechSyncResult> running = self->m_recipientSync->outcome;
        CodexSpeechSyncResult joined = co_await running;
        co_return joined;
    }
    const QString keyID = key.keyID();
    // This reference is used only before the coroutine suspends; afterwards the policy is reached
    // through self again, once self has been checked.
    VelmoraSpeechSyncPolicy<CodexSpeechRecipient>& policy = self->m_policy;
    const double now = self->uptime();
    // With nextRefreshAt 100 and retryNotBefore 0, at time 50 a key already attempted has to wait
    // but a new one may go. With retryNotBefore 80 neither may go before 80.
    const bool due = now >= policy.retryNotBefore && (policy.attemptedKeyID != keyID || now >= policy.nextRefreshAt);
    if (!due) {
        if (policy.deliveredKeyID == keyID)
            co_return CodexSpeechSyncResult();
        // Reported as a rate limit so that callers wait and retry. With nextRefreshAt 100 and now
        // 60 the wait is 40 seconds; it is never below 1, even when nextRefreshAt has passed and
        // only retryNotBefore blocks.
        const double wait = std::max(policy.nextRefreshAt - now, 1.0);
        co_return unexpected(CodexSpeechSyncFailure(BridgeFailure(BridgeError::rateLimited(wait))));
    }
    // Recorded before the attempt, so a failed one is also followed by the full pause for this
    // key.
    policy.attemptedKeyID = keyID;
    policy.nextRefreshAt = now + kSyncAttemptSeconds;

    const QUuid generation = self->m_generation;
    SyncTask sync{SharedOutcome<CodexSpeechSyncResult>(), std::make_shared<Cancellation>()};
    // Stored before the work begins, so that calls arriving meanwhile find it and join.
    self->m_recipientSync = sync;
    deliverInto(sync.outcome, performRecipientKeySync(self, publisher, key, generation, sync.cancellation));
    CodexSpeechSyncResult result = co_await sync.outcome;
    // After a new binding the policy belongs to that binding, and this result must not alter it.
    if (self && self->m_generation == generation) {
        if (!result) {
            const auto* bridge = std::get_if<BridgeFailure>(&result.error());
            const auto* limited = bridge ? std::get_if<BridgeError>(bridge) : nullptr;
            if (limited && limited->kind == BridgeError::Kind::rateLimited) {
                const double until = self->uptime() + limited->retryAfter;
                // max only ever extends a deadline. retryNotBefore is raised too because
                // nextRefreshAt does not hold back a new key and is zeroed by a new streamed list.
                self->m_policy.nextRefreshAt = std::max(self->m_policy.nextRefreshAt, until);
                self->m_policy.retryNotBefore = std::max(self->m_policy.retryNotBefore, until);
            }
        }
        self->m_recipientSync.reset();
    }
    co_return result;
}

// Obtains the recipients, wraps the key for each and sends the whole set in one request. Access
// and generation are checked after the recipients are known and again after sending, so a
// superseded sync never writes to the policy.
QCoro::Task<CodexSpeechSyncResult> Controller::performRecipientKeySync(QPointer<Controller> self,
                                                                       BridgePublisher publisher,
                                                                       CodexSpeechContentKey key, QUuid generation,
                                                                       std::shared_ptr<Cancellation> cancellation)
{
    const QString keyID = key.keyID();
    if (!self)
        co_return unexpected(cancelled());
    QList<CodexSpeechRecipient> recipients;
    if (self->m_streamedRecipients) {
        recipients = *self->m_streamedRecipients;
    } else {
        auto listed = co_await publisher.speechRecipients();
        if (!self)
            co_return unexpected(cancelled());
        if (!listed)
            co_return unexpected(CodexSpeechSyncFailure(listed.error()));
        recipients = sortedByDevice(*listed);
    }
    // With an authorized publisher, cancellation is reported as suspended access too; the plain
    // cancelled result below remains for a changed generation or a publisher without
    // authorization.
    if (accessLost(publisher) || (publisher.authorization() && cancellation->isCancelled()))
        co_return unexpected(suspendedAccess());
    if (self->m_generation != generation || cancellation->isCancelled())
        co_return unexpected(cancelled());

    const VelmoraSpeechSyncPolicy<CodexSpeechRecipient>& policy = self->m_policy;
    // Nothing is sent when the same key went to the same devices within the delivery lifetime. An
    // added, removed or changed recipient makes the lists differ and leads to a new delivery.
    if (policy.deliveredKeyID == keyID && policy.deliveredRecipients == recipients && policy.deliveredAt
        && self->uptime() - *policy.deliveredAt < kDeliveryLifetimeSeconds)
        co_return CodexSpeechSyncResult();

    // With no recipients there is nothing to send, yet the sync succeeds and is recorded as
    // delivered below, so uploads can proceed.
    if (!recipients.isEmpty()) {
        CodexSpeechWrappedKeyList keys;
        for (const CodexSpeechRecipient& recipient : recipients) {
            // One recipient that cannot be wrapped for ends the sync before anything is sent.
            auto wrapped = speech_key_agreement::wrap(key, recipient, self->m_clock.nowEpochSeconds());
            if (!wrapped)
                co_return unexpected(CodexSpeechSyncFailure(wrapped.error()));
            keys.keys.append(*wrapped);
        }
        auto sent = co_await publisher.putSpeechKeys(std::move(keys));
        if (!self)
            co_return unexpected(cancelled());
        if (!sent)
            co_return unexpected(CodexSpeechSyncFailure(sent.error()));
    }
    if (accessLost(publisher) || (publisher.authorization() && cancellation->isCancelled()))
        co_return unexpected(suspendedAccess());
    if (self->m_generation != generation || cancellation->isCancelled())
        co_return unexpected(cancelled());
    self->m_policy.deliveredKeyID = keyID;
    self->m_policy.deliveredRecipients = recipients;
    // The lifetime counts from the end of the request, not from the start of the sync.
    self->m_policy.deliveredAt = self->uptime();
    co_return CodexSpeechSyncResult();
}

} // namespace velmora
