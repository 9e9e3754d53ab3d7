/*
 * Shares document listeners among readers, for one relay scope at a time. observe() joins several
 * documents into one stream by calling subscribe() for each; subscribe() binds the scope, gives
 * the document a channel and posts attachListener(), which waits for a shared sign-in check and
 * then adds a listener to the feed. Feed events come back through receive() to the channel and
 * from there to the readers. The shared state sits in Impl, which closures and coroutines hold
 * only weakly. Since they can run late, they compare scope and channel with the present binding
 * before they change anything.
 */
#include "VelmoraRelay/relay/velmora_firestore_sync.h"

#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_document_poll_feed.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/main_thread.h"

#include <QCoroTask>
#include <QRegularExpression>

#include <boost/json.hpp>

#include <map>
#include <set>
#include <vector>

namespace velmora {

namespace {

using Error = VelmoraFirestoreSyncError;
using Access = VelmoraRelayAuthority::Access;
using Operation = VelmoraSyncDiagnostics::Operation;
using Trigger = VelmoraSyncDiagnostics::Trigger;
using FeedResult = Expected<std::shared_ptr<VelmoraDocumentFeed>, Error>;

// An observe() of 7 documents is accepted; one of 8 ends at once with unavailable.
constexpr int kLargestBatch = 7;

// The app is taken by value so that it stays alive in the coroutine while the token is awaited.
// Without an identity the result is a default error, which the poll feed answers by reading again
// later, not by ending its listeners.
QCoro::Task<Expected<VelmoraCloudIDToken, VelmoraCloudIdentityError>> tokenOf(std::shared_ptr<VelmoraCloudApp> app)
{
    const std::shared_ptr<VelmoraCloudIdentity> identity = app ? app->identity() : nullptr;
    if (!identity)
        co_return unexpected(VelmoraCloudIdentityError{});
    auto asking = identity->idToken();
    auto token = co_await std::move(asking);
    co_return token;
}

// The app must not be null; makeFirestore() has already found a signed-in user in it. The token
// closure keeps the app alive for as long as the feed holds it.
std::shared_ptr<VelmoraDocumentFeed> makePollFeed(const std::shared_ptr<VelmoraCloudApp>& app)
{
    VelmoraDocumentPollFeed::Configuration configuration;
    configuration.endpoint = app->options().documentStoreEndpoint;
    configuration.projectID = app->options().projectID;
    configuration.allowsPlainLoopback = app->options().usesDocumentStoreEmulator;
    configuration.token = [app] { return tokenOf(app); };
    return std::make_shared<VelmoraDocumentPollFeed>(std::move(configuration));
}

// A tenant is one path segment of plain characters: it never reaches another document.
bool isPlainTenant(const QString& tenant)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(tenant).hasMatch();
}

// One listened document, shared by all its readers. `task` cancels an attach that is still under
// way, and `lastServerDigest` serves the diagnostics only.
struct Subscription {
    std::shared_ptr<VelmoraSyncChannel> channel;
    // Empty until attachListener() has its handle, so code that ends a subscription must cope with
    // a missing listener.
    std::optional<int> listener;
    std::shared_ptr<Cancellation> task;
    std::optional<QByteArray> lastServerDigest;
};

// Keeps the identity that gave out the handle, so the listener is removed from that same object
// even if the current app has changed since.
struct AuthRegistration {
    std::shared_ptr<VelmoraCloudIdentity> identity;
    int handle = 0;
};

} // namespace

// `scope`, `access` and `authorityRegistration` are set together in subscribe() and cleared
// together in tearDown(). An empty scope means that nothing is bound, and late callbacks then do
// nothing.
struct VelmoraFirestoreSync::Impl : std::enable_shared_from_this<VelmoraFirestoreSync::Impl> {
    Configuration configuration;
    std::map<VelmoraSyncDocument, Subscription> subscriptions;
    std::optional<VelmoraRelayScope> scope;
    std::optional<Access> access;
    std::optional<QUuid> authorityRegistration;
    // The one sign-in attempt of the present binding. A success stays for later documents; a
    // failure is cleared by firestoreFor() so that the next attach tries again.
    std::optional<SharedOutcome<FeedResult>> authentication;
    std::shared_ptr<Cancellation> authenticationCancellation;
    std::optional<AuthRegistration> ownerAuthRegistration;
    bool configuredFirestore = false;
    // Outlives tearDown(), so the next scope listens through the same feed.
    std::shared_ptr<VelmoraDocumentFeed> feed;
    // These two sets feed only the diagnostics and also outlive tearDown(): the first tells a
    // first attach from a later one, the second marks documents whose next attach counts as a
    // recovery.
    std::set<VelmoraSyncDocument> diagnosticAttached;
    std::set<VelmoraSyncDocument> diagnosticFailed;

    VelmoraSyncDiagnostics& diagnostics() const
    {
        return configuration.diagnostics ? *configuration.diagnostics : VelmoraSyncDiagnostics::shared();
    }
    std::shared_ptr<VelmoraCloudApp> currentApp() const
    {
        return configuration.currentApp ? configuration.currentApp() : currentCloudApp();
    }

    // The signed-in user must be the account of the scope, and a synchronisation user is refused
    // even if the two match.
    bool isSignedIn(const Access& candidate) const
    {
        const std::shared_ptr<VelmoraCloudApp> app = currentApp();
        const std::shared_ptr<VelmoraCloudIdentity> identity = app ? app->identity() : nullptr;
        const std::optional<VelmoraCloudUser> user = identity ? identity->currentUser() : std::nullopt;
        return user && user->userID == candidate.scope.accountID && !isSynchronisationUserID(user->userID);
    }

    bool holdsScopeOf(const Access& candidate) const { return scope && *scope == candidate.scope; }

    // Compares the channel and not just the document: the document may have been dropped and
    // subscribed again with a new channel while an attach or event of the old one was pending.
    bool holds(VelmoraSyncDocument document, const std::shared_ptr<VelmoraSyncChannel>& channel) const
    {
        const auto it = subscriptions.find(document);
        return it != subscriptions.end() && it->second.channel == channel;
    }

    // Only tells the authority. The local binding is dropped by authorityChanged(), when the
    // invalidation registered in subscribe() arrives.
    static void revokeScope(const Access& candidate)
    {
        if (candidate.authority)
            candidate.authority->revoke(candidate.scope);
    }

    // Ends the binding and its readers with `cancelled`. All state is moved into locals before
    // anything outside is called, so a nested call finds nothing left to release and a second call
    // does nothing.
    void tearDown()
    {
        std::map<VelmoraSyncDocument, Subscription> taken;
        taken.swap(subscriptions);
        const std::optional<QUuid> registration = std::exchange(authorityRegistration, std::nullopt);
        const std::optional<Access> heldAccess = std::exchange(access, std::nullopt);
        const std::optional<AuthRegistration> authListener = std::exchange(ownerAuthRegistration, std::nullopt);
        // A makeFirestore() still waiting for its token sees this at its next check and ends as
        // suspended. Coroutines waiting on the outcome hold their own copy, so the reset below
        // does not take it from them.
        if (authenticationCancellation)
            authenticationCancellation->cancel();
        authenticationCancellation.reset();
        authentication.reset();
        scope.reset();

        if (registration && heldAccess && heldAccess->authority)
            heldAccess->authority->removeRegistration(*registration);
        if (authListener && authListener->identity)
            authListener->identity->removeAuthStateListener(authListener->handle);
        // The readers are told last, once nothing of the old binding is left for them to reach.
        for (auto& [document, subscription] : taken) {
            if (subscription.listener)
                diagnostics().record(Operation::detach, document, 0, 0, Trigger::callback);
            // Stops an attach that is posted but has not yet started.
            if (subscription.task)
                subscription.task->cancel();
            if (subscription.listener && feed)
                feed->removeListener(*subscription.listener);
        }
        for (auto& [document, subscription] : taken)
            subscription.channel->finish(VelmoraSyncChannelEnd::of(Error::cancelled()));
    }

    // Ends one document with an error and leaves the others running, unless the error rejects the
    // identity: then the whole scope is revoked, after the readers have heard the cause. A call
    // for an old scope or a replaced channel does nothing.
    void fail(VelmoraSyncDocument document, const std::shared_ptr<VelmoraSyncChannel>& channel, const Error& error,
              const Access& failed)
    {
        if (!holdsScopeOf(failed) || !holds(document, channel))
            return;
        diagnosticFailed.insert(document);
        diagnostics().record(Operation::error, document, 0, 0, Trigger::callback);
        // Erased before the feed and the channel are called: a reader that stops while being told
        // of the end comes back through subscriberEnded(), which must not find the entry and
        // detach a second time.
        Subscription subscription = std::move(subscriptions.at(document));
        subscriptions.erase(document);
        if (subscription.listener) {
            diagnostics().record(Operation::detach, document, 0, 0, Trigger::callback);
            if (feed)
                feed->removeListener(*subscription.listener);
        }
        channel->finish(VelmoraSyncChannelEnd::of(error));
        if (error.rejectsIdentity())
            revokeScope(failed);
    }

    // Records what kind of snapshot came and has no effect on what is published. The document must
    // still be subscribed, because at() throws otherwise.
    void traceSnapshot(VelmoraSyncDocument document, const std::optional<boost::json::object>& fields,
                       const std::optional<QByteArray>& data, bool isFromCache)
    {
        VelmoraSyncDiagnostics& recorder = diagnostics();
        if (!recorder.enabled)
            return;
        const std::int64_t count = fields ? 1 : 0;
        const std::int64_t bytes = data ? data->size() : 0;
        // Returns before the digest is touched, so a cached snapshot is never what a later server
        // read is compared with.
        if (isFromCache) {
            recorder.record(Operation::cache, document, count, bytes, Trigger::callback);
            return;
        }
        // Sorted keys give equal content an equal digest whatever order its fields arrive in.
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        // A missing document gives empty text and an empty one gives "{}", so creating or deleting
        // a document counts as a change.
        const QByteArray canonical = fields ? json::write(*fields, sorted).value_or(QByteArray()) : QByteArray();
        const QByteArray digest = sha256(canonical);
        Subscription& subscription = subscriptions.at(document);
        Operation operation = Operation::initialServer;
        // Contents A, A, B from the server are recorded as initialServer, metadataOnly and
        // changedServer.
        if (subscription.lastServerDigest)
            operation = *subscription.lastServerDigest == digest ? Operation::metadataOnly : Operation::changedServer;
        subscription.lastServerDigest = digest;
        recorder.record(operation, document, count, bytes, Trigger::callback);
    }

    // Turns a feed event into a snapshot for the channel. An event for an account, scope or
    // channel that no longer holds is dropped silently; it does not end the subscription.
    void receive(const Access& current, VelmoraSyncDocument document, const std::shared_ptr<VelmoraSyncChannel>& channel,
                 const VelmoraDocumentFeed::Event& event)
    {
        if (!isSignedIn(current) || !current.isCurrent() || !holdsScopeOf(current))
            return;
        if (!holds(document, channel))
            return;
        if (!event) {
            fail(document, channel, event.error(), current);
            return;
        }
        // Stays empty when the document does not exist. That is published too, so readers learn of
        // the absence.
        std::optional<QByteArray> data;
        if (event->fields) {
            auto written = json::write(*event->fields);
            // Ends the document, because publishing empty data here would look like a missing
            // document.
            if (!written) {
                fail(document, channel, Error::unavailable(), current);
                return;
            }
            data = std::move(*written);
        }
        // Traced before publishing: a reader may stop in answer to the snapshot, and the entry
        // traceSnapshot() looks up could then be gone.
        traceSnapshot(document, event->fields, data, event->isFromCache);
        channel->publish(VelmoraSyncSnapshot{data, event->isFromCache});
    }

    // A sign-out or a change to another account revokes the scope; news about the same user
    // changes nothing.
    void authStateChanged(const std::optional<VelmoraCloudUser>& user, const Access& bound)
    {
        if (!holdsScopeOf(bound))
            return;
        if (!user || user->userID != bound.scope.accountID)
            revokeScope(bound);
    }

    // The notice comes by way of the main thread and may be late, so the scope check keeps it from
    // tearing down a newer binding.
    void authorityChanged(const Access& bound)
    {
        if (holdsScopeOf(bound))
            tearDown();
    }

    // Takes one reader off the channel and releases the listener with the last one. With two
    // readers, the first to stop leaves a count of 1 and the feed stays attached; the second
    // detaches it.
    void subscriberEnded(const QUuid& consumer, VelmoraSyncDocument document, const Access& ended)
    {
        if (!holdsScopeOf(ended))
            return;
        const auto it = subscriptions.find(document);
        if (it == subscriptions.end())
            return;
        it->second.channel->remove(consumer);
        if (it->second.channel->subscriberCount() > 0)
            return;
        Subscription subscription = std::move(it->second);
        subscriptions.erase(it);
        // If the attach is still waiting for its sign-in, there is no listener yet, and this keeps
        // it from adding one.
        if (subscription.task)
            subscription.task->cancel();
        if (subscription.listener) {
            diagnostics().record(Operation::detach, document, 0, 0, Trigger::callback);
            if (feed)
                feed->removeListener(*subscription.listener);
        }
    }
};

namespace {

using Impl = VelmoraFirestoreSync::Impl;

// The closures handed out by the coroutines below are made here: a coroutine's own lambdas must
// not capture its parameters (g++ 12 miscompiles them).
VelmoraCloudIdentity::AuthStateListener authStateListener(std::weak_ptr<Impl> weak, Access access)
{
    return [weak, access](const std::optional<VelmoraCloudUser>& changed) {
        runOnMainThread([weak, access, changed] {
            if (const std::shared_ptr<Impl> held = weak.lock())
                held->authStateChanged(changed, access);
        });
    };
}

// Holds Impl weakly because Impl owns the feed and the feed holds this callback; a strong pointer
// would keep both alive for good. Unlike the listener above it does not hop threads, as the poll
// feed runs on the main thread only.
VelmoraDocumentFeed::Callback receiver(std::weak_ptr<Impl> weak, Access access, VelmoraSyncDocument document,
                                       std::shared_ptr<VelmoraSyncChannel> channel)
{
    return [weak, access, document, channel](const VelmoraDocumentFeed::Event& event) {
        if (const std::shared_ptr<Impl> held = weak.lock())
            held->receive(access, document, channel, event);
    };
}

// Checks that the access belongs to the signed-in user, obtains a token and then makes or reuses
// the feed. The checks are made again after the wait, since the user, the scope or Impl itself may
// have changed or gone by then.
QCoro::Task<FeedResult> makeFirestore(std::weak_ptr<Impl> weak, Access access, std::shared_ptr<Cancellation> cancellation)
{
    if (!access.isCurrent() || cancellation->isCancelled())
        co_return unexpected(Error::suspended());
    std::shared_ptr<Impl> self = weak.lock();
    if (!self)
        co_return unexpected(Error::suspended());
    const std::shared_ptr<VelmoraCloudApp> app = self->currentApp();
    const std::shared_ptr<VelmoraCloudIdentity> identity = app ? app->identity() : nullptr;
    const std::optional<VelmoraCloudUser> user = identity ? identity->currentUser() : std::nullopt;
    if (!user || user->userID != access.scope.accountID || isSynchronisationUserID(user->userID))
        co_return unexpected(Error::rejected(401));
    // Released for the wait, so a pending token request does not keep Impl alive.
    self.reset();

    auto asking = identity->idToken();
    auto token = co_await std::move(asking);
    if (!token)
        co_return unexpected(Error::identity(token.error().message));
    if (!access.isCurrent() || cancellation->isCancelled())
        co_return unexpected(Error::suspended());
    self = weak.lock();
    if (!self)
        co_return unexpected(Error::suspended());
    // A token with this claim is refused like a synchronisation user, even when the user ID
    // matches.
    if (token->claimNames.contains(QStringLiteral("vmSync")) || !self->isSignedIn(access))
        co_return unexpected(Error::rejected(401));

    if (!self->configuredFirestore || !self->feed) {
        // The one store of the process; it keeps what it read in memory only.
        self->feed = self->configuration.makeFeed ? self->configuration.makeFeed(app) : makePollFeed(app);
        self->configuredFirestore = true;
    }
    // One listener per binding: tearDown() removes it, and the next binding adds one with its own
    // access.
    if (!self->ownerAuthRegistration) {
        const int handle = identity->addAuthStateListener(authStateListener(weak, access));
        self->ownerAuthRegistration = AuthRegistration{identity, handle};
    }
    // A copy: QCoro moves from what co_return names.
    std::shared_ptr<VelmoraDocumentFeed> made = self->feed;
    co_return made;
}

// Lets all documents of a binding share one attempt: with seven attaching together, the first
// starts makeFirestore() and the other six wait for its outcome.
QCoro::Task<FeedResult> firestoreFor(std::weak_ptr<Impl> weak, Access access)
{
    std::shared_ptr<Impl> self = weak.lock();
    if (!self)
        co_return unexpected(Error::suspended());
    if (!self->authentication) {
        SharedOutcome<FeedResult> outcome;
        // Stored before the attempt starts, because a coroutine runs at once up to its first wait
        // and may lead back here.
        self->authentication = outcome;
        self->authenticationCancellation = std::make_shared<Cancellation>();
        deliverInto(outcome, makeFirestore(weak, access, self->authenticationCancellation));
    }
    // The attempt may have ended inside deliverInto and been forgotten by a tear-down meanwhile.
    if (!self->authentication)
        co_return unexpected(Error::suspended());
    const SharedOutcome<FeedResult> outcome = *self->authentication;
    self.reset();
    FeedResult result = co_await outcome;
    self = weak.lock();
    // Only this very attempt is forgotten. After a tear-down a newer binding may have stored its
    // own, which must stay.
    if (!result && self && self->holdsScopeOf(access) && self->authentication && *self->authentication == outcome)
        self->authentication.reset();
    co_return result;
}

// Carries a new subscription from sign-in to a feed listener. After the wait it checks again that
// the access is current and the channel still in place; a subscription whose last reader has left
// gets no listener.
QCoro::Task<void> attachListener(std::weak_ptr<Impl> weak, VelmoraSyncDocument document, Access access,
                                 std::shared_ptr<VelmoraSyncChannel> channel, std::shared_ptr<Cancellation> task)
{
    auto obtaining = firestoreFor(weak, access);
    FeedResult feed = co_await std::move(obtaining);
    std::shared_ptr<Impl> self = weak.lock();
    if (!self)
        co_return;
    if (!feed) {
        self->fail(document, channel, feed.error(), access);
        co_return;
    }
    if (!access.isCurrent() || task->isCancelled()) {
        self->fail(document, channel, Error::suspended(), access);
        co_return;
    }
    if (!self->holds(document, channel))
        co_return;

    const Trigger trigger = self->diagnosticAttached.count(document) ? Trigger::observedReattach : Trigger::foregroundAttach;
    self->diagnostics().record(Operation::attach, document, 0, 0, trigger);
    if (self->diagnosticFailed.erase(document))
        self->diagnostics().record(Operation::recovery, document, 0, 0, Trigger::callback);
    self->diagnosticAttached.insert(document);

    // Checked before the tenant becomes part of the document path.
    if (!isPlainTenant(access.scope.tenantID)) {
        self->fail(document, channel, Error::unavailable(), access);
        co_return;
    }
    const QString path = velmora_sync_document::path(document, access.scope.tenantID);
    const int handle = (*feed)->addListener(path, receiver(weak, access, document, channel));
    // The subscription may end while addListener() runs, for example through an event delivered at
    // once. Whoever ended it saw no handle to remove, so the new listener is removed here.
    if (self->holds(document, channel))
        self->subscriptions.at(document).listener = handle;
    else
        (*feed)->removeListener(handle);
}

// One observe call: the newest snapshot of each of its documents and how many feeds still run.
struct Batch {
    QList<VelmoraSyncDocument> documents;
    VelmoraFirestoreSync::Consumer consumer;
    std::map<VelmoraSyncDocument, VelmoraSyncSnapshot> snapshots;
    std::map<VelmoraSyncDocument, VelmoraSyncListening> children;
    // A set, so that a document reported as ended twice counts once.
    std::set<VelmoraSyncDocument> ended;
    std::optional<VelmoraSyncChannelEnd> firstError;
    // Once set, the consumer gets no further yield or finish.
    bool stopped = false;
};

// Notes the end of one document and finishes the consumer only when all have ended, with the first
// abnormal end if there was one. If the second of three documents fails, the other two go on, and
// its error is handed over after they end.
void childEnded(const std::shared_ptr<Batch>& batch, VelmoraSyncDocument document, const VelmoraSyncChannelEnd& end)
{
    if (batch->stopped || !batch->ended.insert(document).second)
        return;
    // Absent when the document ended inside subscribe(); observe() then stops the child itself.
    if (const auto child = batch->children.find(document); child != batch->children.end())
        child->second.stop();
    const bool normal = !end.cancelled && !end.error && end.message.isEmpty();
    if (!normal && !batch->firstError)
        batch->firstError = end;
    if (int(batch->ended.size()) < batch->documents.size())
        return;
    // Set before the consumer is called, so a stop from within its finish has no effect.
    batch->stopped = true;
    if (batch->consumer.finish)
        batch->consumer.finish(batch->firstError.value_or(VelmoraSyncChannelEnd{false, {}, std::nullopt}));
}

} // namespace

// The handler sits behind a shared pointer, so all copies of a listening share it: stopping one
// stops them all, and the handler runs once.
VelmoraSyncListening::VelmoraSyncListening(std::function<void()> onStop)
    : m_onStop(std::make_shared<std::function<void()>>(std::move(onStop)))
{
}

void VelmoraSyncListening::stop() const
{
    if (!m_onStop || !*m_onStop)
        return;
    // Taken out before it runs, so a nested stop() finds nothing to do.
    const std::function<void()> onStop = std::exchange(*m_onStop, nullptr);
    onStop();
}

VelmoraFirestoreSync& VelmoraFirestoreSync::shared()
{
    // Never deleted, so its destructor and tear-down do not run during static destruction at exit.
    static VelmoraFirestoreSync* sync = new VelmoraFirestoreSync();
    return *sync;
}

VelmoraFirestoreSync::VelmoraFirestoreSync() : VelmoraFirestoreSync(Configuration{}) { }

VelmoraFirestoreSync::VelmoraFirestoreSync(Configuration configuration) : m_impl(std::make_shared<Impl>())
{
    m_impl->configuration = std::move(configuration);
}

VelmoraFirestoreSync::~VelmoraFirestoreSync() { m_impl->tearDown(); }

// Each yield carries the newest snapshot of every document that has one, in the order asked for,
// without waiting for the rest. For A and B, with B arriving first, the consumer gets [B] and then
// [A, B]. A document that has ended keeps its last snapshot in later yields.
VelmoraSyncListening VelmoraFirestoreSync::observe(const QList<VelmoraSyncDocument>& documents, const Access& access,
                                                   Consumer consumer)
{
    // Duplicates are refused because childEnded() compares the set of ended documents with the
    // length of this list: for [A, A] the set would stop at 1 of 2 and the consumer would never be
    // finished.
    const std::set<VelmoraSyncDocument> distinct(documents.begin(), documents.end());
    const bool allowed = std::all_of(documents.begin(), documents.end(), velmora_sync_document::isListenable);
    if (documents.isEmpty() || documents.size() > kLargestBatch || qsizetype(distinct.size()) != documents.size()
        || !allowed) {
        if (consumer.finish)
            consumer.finish(VelmoraSyncChannelEnd::of(Error::unavailable()));
        return {};
    }
    auto batch = std::make_shared<Batch>();
    batch->documents = documents;
    batch->consumer = std::move(consumer);
    for (VelmoraSyncDocument document : documents) {
        VelmoraSyncChannel::Subscriber subscriber;
        subscriber.yield = [batch, document, access](const VelmoraSyncSnapshot& snapshot) {
            if (batch->stopped || batch->ended.count(document))
                return;
            // Data that arrives after the access has lapsed is not passed on; the document ends as
            // suspended instead.
            if (!access.isCurrent()) {
                childEnded(batch, document, VelmoraSyncChannelEnd::of(Error::suspended()));
                return;
            }
            batch->snapshots[document] = snapshot;
            QList<VelmoraDeviceSync::Update> element;
            for (VelmoraSyncDocument requested : batch->documents) {
                if (const auto it = batch->snapshots.find(requested); it != batch->snapshots.end())
                    element.append(VelmoraDeviceSync::Update{requested, it->second});
            }
            if (batch->consumer.yield)
                batch->consumer.yield(element);
        };
        subscriber.finish = [batch, document](const VelmoraSyncChannelEnd& end) { childEnded(batch, document, end); };
        VelmoraSyncListening child = subscribe(document, access, std::move(subscriber));
        // subscribe() can end the document before it returns, for instance when the access is no
        // longer current, and then the child is stopped here rather than stored.
        if (batch->ended.count(document) || batch->stopped)
            child.stop();
        else
            batch->children[document] = child;
    }
    return VelmoraSyncListening([batch] {
        if (batch->stopped)
            return;
        // Set first, so the ends of the children do not reach a consumer that stopped by itself:
        // it gets no finish call.
        batch->stopped = true;
        const auto children = std::exchange(batch->children, {});
        for (const auto& [document, child] : children)
            child.stop();
    });
}

// Joins a reader to the document's channel, creating binding and channel when needed. A refused
// reader is finished before the return and gets an empty listening.
VelmoraSyncListening VelmoraFirestoreSync::subscribe(VelmoraSyncDocument document, const Access& access,
                                                     VelmoraSyncChannel::Subscriber subscriber)
{
    // Refers to `subscriber`, so it may be used only until that is moved into the channel.
    const auto finish = [&subscriber](const Error& error) {
        if (subscriber.finish)
            subscriber.finish(VelmoraSyncChannelEnd::of(error));
    };
    if (!access.isCurrent()) {
        finish(Error::suspended());
        return {};
    }
    if (!velmora_sync_document::isListenable(document)) {
        finish(Error::unavailable());
        return {};
    }
    Impl& impl = *m_impl;
    const std::weak_ptr<Impl> weak = m_impl;
    if (!impl.holdsScopeOf(access)) {
        // Another scope replaces the present one, and the readers of the old scope end with
        // `cancelled`.
        impl.tearDown();
        const auto registration = access.registerInvalidation([weak, access] {
            runOnMainThread([weak, access] {
                if (const std::shared_ptr<Impl> held = weak.lock())
                    held->authorityChanged(access);
            });
        });
        if (!registration) {
            // Nothing is bound without the authority's word on a change.
            finish(Error::suspended());
            return {};
        }
        impl.scope = access.scope;
        impl.access = access;
        impl.authorityRegistration = *registration;
    }

    const QUuid consumer = QUuid::createUuid();
    // Only the first reader of a document starts an attach; later ones join its channel.
    const bool isNew = !impl.subscriptions.count(document);
    if (isNew)
        impl.subscriptions[document].channel = std::make_shared<VelmoraSyncChannel>();
    const std::shared_ptr<VelmoraSyncChannel> channel = impl.subscriptions.at(document).channel;
    channel->add(consumer, std::move(subscriber));
    VelmoraSyncListening listening([weak, consumer, document, access] {
        if (const std::shared_ptr<Impl> held = weak.lock())
            held->subscriberEnded(consumer, document, access);
    });
    if (isNew) {
        auto task = std::make_shared<Cancellation>();
        impl.subscriptions.at(document).task = task;
        // The attach runs as a task of its own, never inside this call.
        runOnMainThread([weak, document, access, channel, task] {
            // The last reader may have left between posting and running, and then no token is
            // asked for. The returned task can be dropped, as a QCoro coroutine starts at once and
            // runs on without it.
            if (!task->isCancelled())
                attachListener(weak, document, access, channel, task);
        });
    }
    return listening;
}

void VelmoraFirestoreSync::tearDown() { m_impl->tearDown(); }

void VelmoraFirestoreSync::refresh()
{
    // There is no feed before the first successful sign-in, and the request is then ignored.
    if (m_impl->feed)
        m_impl->feed->refresh();
}

std::optional<VelmoraRelayScope> VelmoraFirestoreSync::boundScope() const { return m_impl->scope; }

// Also counts documents whose attach is still under way; hasListener() is false for those.
int VelmoraFirestoreSync::subscriptionCount() const { return int(m_impl->subscriptions.size()); }

bool VelmoraFirestoreSync::hasListener(VelmoraSyncDocument document) const
{
    const auto it = m_impl->subscriptions.find(document);
    return it != m_impl->subscriptions.end() && it->second.listener.has_value();
}

} // namespace velmora
