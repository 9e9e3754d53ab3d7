/*
 * Drives VelmoraFirestoreSync through a real poll feed that reads a fake document store on a
 * loopback server, and checks what its consumers receive and how their streams end. The fixture
 * owns the clock, scheduler, store, identity and authority; a test changes the store or the
 * identity, moves the clock on, and runs the event loop until the effect shows in a Received. Time
 * for the feed is the manual clock, while requests and answers travel in real time, so a clock
 * step must wait until the previous answer has been handled. A test that loses its scope has to
 * authorize again before it observes again.
 */
#include "VelmoraRelay/relay/velmora_cloud_app.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_document_poll_feed.h"
#include "VelmoraRelay/relay/velmora_firestore_sync.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "relay_fixtures.h"
#include "support/fake_cloud_identity.h"
#include "support/fake_document_store.h"
#include "support/loopback_document_feed.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <map>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::FakeDocumentStore;
using velmora::testing::FakeIdentity;
using velmora::testing::tokenWith;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::runEventLoopUntil;
using Update = VelmoraDeviceSync::Update;
using Doc = VelmoraSyncDocument;
using ErrorKind = VelmoraFirestoreSyncError::Kind;
using namespace std::chrono_literals;

namespace {

// Goes into the member binding and the scope only. The reads go to the document store address that
// configureApp() sets.
const QString kEndpoint = QStringLiteral("https://relay.example");

// What one consumer was given.
struct Received {
    // One entry per delivery, in order. The last entry is the consumer's current picture, holding
    // an update for each of its documents that has answered so far.
    QList<QList<Update>> elements;
    std::optional<VelmoraSyncChannelEnd> end;
    VelmoraSyncListening listening;

    // A consumer that goes away has stopped listening.
    ~Received() { listening.stop(); }

    // The callbacks capture this object, so it has to stay where it is until listening has
    // stopped, which the destructor sees to.
    VelmoraFirestoreSync::Consumer consumer()
    {
        return {[this](const QList<Update>& element) { elements.append(element); },
                [this](const VelmoraSyncChannelEnd& e) {
                    // A stream ends at most once. An error followed by a tear-down must not report
                    // a second end.
                    EXPECT_FALSE(end.has_value()) << "finished twice";
                    end = e;
                }};
    }
    // Tells three cases apart: nothing when no answer for the document has arrived, "<missing>"
    // when the store said that it does not exist, otherwise its JSON. Waiting for has_value()
    // therefore also works for documents a test never stored.
    std::optional<QByteArray> latest(Doc document) const
    {
        if (elements.isEmpty())
            return std::nullopt;
        for (const Update& update : elements.last()) {
            if (update.document == document)
                return update.snapshot.data.value_or(QByteArray("<missing>"));
        }
        return std::nullopt;
    }
};

// Gives nothing both for a stream that is still open and for one that ended without an error, so
// tests check received.end first where the difference matters.
std::optional<ErrorKind> endKind(const Received& received)
{
    if (!received.end || !received.end->error)
        return std::nullopt;
    return received.end->error->kind;
}

class FirestoreSyncTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: sync goes before the feed, diagnostics, identity,
    // store, scheduler and clock declared above it. Keep that order, since the scheduler is built
    // on the clock and sync holds a plain pointer to diagnostics.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeDocumentStore store;
    std::unique_ptr<VelmoraCloudApps> apps;
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
    VelmoraSyncDiagnostics diagnostics{clock};
    // Left at the defaults, and the tests count on their timing: 30 s between reads, 120 s once
    // nothing has changed for a while.
    VelmoraDocumentPollSettings settings;
    // The feed that sync uses, kept here as well so that tests can ask for its listener count.
    // Empty until sync first needs one.
    std::shared_ptr<VelmoraDocumentPollFeed> feed;
    std::unique_ptr<VelmoraFirestoreSync> sync;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    // Counts calls of makeFeed. Zero shows that sync gave up before it even built a feed; one
    // shows that a feed was reused.
    int feedsMade = 0;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test waits on a server
        // that never opened.
        ASSERT_TRUE(store.server().isListening()) << store.server().errorString().toStdString();
        // Fills in scope, so it has to come before the identity, whose user must be the account of
        // that scope.
        authority = authorizedAuthority(kEndpoint, &scope);
        identity->user = VelmoraCloudUser{scope.accountID};
        identity->token = tokenWith(R"({"sub":"owner-1","exp":99999999999})");
        // The store accepts just this token. Any other gets a 401 from it, which one test below
        // uses on purpose.
        store.setAcceptedToken(identity->token.toUtf8());
        configureApp(store.endpoint());
    }

    // Builds the app and the sync for one store address. A second call within a test replaces
    // both, and consumers have to observe again through the new sync.
    void configureApp(const QUrl& endpoint)
    {
        VelmoraCloudOptions options;
        options.projectID = store.projectID();
        options.apiKey = QStringLiteral("AIza-test");
        options.documentStoreEndpoint = endpoint;
        apps = std::make_unique<VelmoraCloudApps>();
        apps->configure(QStringLiteral("[DEFAULT]"), options)->setIdentity(identity);
        VelmoraFirestoreSync::Configuration configuration;
        // Looks the app up when it is called rather than once here.
        configuration.currentApp = [this] { return apps->current(std::nullopt); };
        configuration.makeFeed = [this](const std::shared_ptr<VelmoraCloudApp>& app) {
            ++feedsMade;
            feed = velmora::testing::loopbackPollFeed(app, scheduler, settings);
            return feed;
        };
        // A plain pointer; the member is declared before sync and so outlives it.
        configuration.diagnostics = &diagnostics;
        sync = std::make_unique<VelmoraFirestoreSync>(std::move(configuration));
    }

    // Dereferences without a check, so the scope must be authorized at this moment. Tests whose
    // scope was dropped call authorizedAuthority() again first.
    VelmoraRelayAuthority::Access access() const { return *authority->access(scope); }
    // The tenant is part of the path, so the same document under two scopes has two places in the
    // store.
    QString path(Doc document, const VelmoraRelayScope& of) const
    {
        return velmora_sync_document::path(document, of.tenantID);
    }
    QString path(Doc document) const { return path(document, scope); }
    // The full resource name, as a batch read lists it, for comparison with batchGetDocuments().
    QString name(Doc document) const { return store.documentsRoot() + u'/' + path(document); }

    void observe(Received& received, const QList<Doc>& documents, std::optional<VelmoraRelayAuthority::Access> with = {})
    {
        // The end callback may run inside observe(), before listening is assigned; a refused
        // document list does exactly that.
        received.listening = sync->observe(documents, with ? *with : access(), received.consumer());
    }
    // Waits until the last answer was handled: the next read is waiting on the scheduler, or no
    // listener is left.
    void settle()
    {
        // A missing feed counts as settled, since then no read can be out. Without this wait the
        // clock could be moved before the next read is scheduled, and that read would not become
        // due.
        runEventLoopUntil([&] { return scheduler.pendingCount() > 0 || !feed || feed->listenerCount() == 0; });
    }
    // Moves the clock on by one read interval and waits for the read it starts.
    void nextPoll(std::chrono::milliseconds by = 30s)
    {
        settle();
        // Counted before the clock moves, because the step itself may start the read.
        const int before = store.batchGetCount();
        clock.advance(by);
        // Returns when the request has reached the store, not when its answer was delivered, so
        // callers still wait for the effect they expect. A failure here leaves this helper, not
        // the calling test.
        ASSERT_TRUE(runEventLoopUntil([&] { return store.batchGetCount() > before; }));
    }
    bool waitFor(velmora::testing::FunctionRef<bool()> condition) { return runEventLoopUntil(condition); }
};

} // namespace

// The refusals come from inside observe(): the end is checked right after the call, without
// running the event loop.
TEST_F(FirestoreSyncTest, RefusesDocumentListsItCannotServe)
{
    // The listenable documents. The three board documents are absent and are refused below, alone
    // or next to a valid one.
    const QList<Doc> all{Doc::status, Doc::statusLiveness, Doc::islandPreferences, Doc::resetCredits,
                         Doc::threadSource, Doc::completionAcknowledgements, Doc::speechRecipients};
    struct Case {
        const char* name;
        QList<Doc> documents;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"eight", all + QList<Doc>{Doc::status}},
        {"duplicate", {Doc::status, Doc::resetCredits, Doc::status}},
        {"board", {Doc::status, Doc::board}},
        {"board retention", {Doc::boardRetention}},
        {"board dispositions", {Doc::boardDispositions}},
    };
    for (const Case& c : cases) {
        Received received;
        observe(received, c.documents);
        ASSERT_TRUE(received.end.has_value()) << c.name;
        EXPECT_EQ(endKind(received), ErrorKind::unavailable) << c.name;
        EXPECT_EQ(received.end->message, QStringLiteral("Cloud sync is unavailable. Try connecting again.")) << c.name;
    }
    // A refused list leaves nothing behind, not even a bound scope.
    EXPECT_EQ(sync->subscriptionCount(), 0);
    EXPECT_FALSE(sync->boundScope().has_value());

    // All seven listenable documents at once are fine.
    Received seven;
    observe(seven, all);
    // The store is empty here, so the seven updates all say that the document does not exist. That
    // still counts as an answer.
    ASSERT_TRUE(waitFor([&] { return !seven.elements.isEmpty() && seven.elements.last().size() == 7; }));
    EXPECT_EQ(store.batchGetCount(), 1);
    EXPECT_EQ(store.batchGetDocuments()[0].size(), 7);
}

TEST_F(FirestoreSyncTest, DeliversSnapshotsOnlyWhenAnUpdateTimeOrTheContentChanged)
{
    // The store's typed form: each value is wrapped in its type, and an integer travels as text.
    // The consumer gets plain JSON, so "3" becomes the number 3 and 22:13:20.25 on that day
    // becomes 1700000000.25.
    store.putDocument(path(Doc::status),
                      R"({"phase":{"stringValue":"thinking"},"at":{"timestampValue":"2023-11-14T22:13:20.25Z"},)"
                      R"("count":{"integerValue":"3"},"nested":{"mapValue":{"fields":{"b":{"booleanValue":true},)"
                      R"("a":{"arrayValue":{"values":[{"doubleValue":1.5},{"nullValue":null}]}}}}}})");
    Received received;
    observe(received, {Doc::status, Doc::islandPreferences});
    // Waits for an element with both documents and does not assume that the first element already
    // has them.
    ASSERT_TRUE(waitFor([&] { return !received.elements.isEmpty() && received.elements.last().size() == 2; }));

    const QList<Update> first = received.elements.last();
    EXPECT_EQ(first[0].document, Doc::status);
    EXPECT_EQ(first[1].document, Doc::islandPreferences);
    // Fields in their stored order, the timestamp as seconds with the fraction.
    EXPECT_EQ(first[0].snapshot.data.value_or("").toStdString(),
              std::string(R"({"phase":"thinking","at":1700000000.25,"count":3,"nested":{"b":true,"a":[1.5,null]}})"));
    EXPECT_FALSE(first[0].snapshot.isFromCache);
    EXPECT_FALSE(first[1].snapshot.data.has_value()); // the document does not exist
    ASSERT_EQ(store.batchGetCount(), 1);
    EXPECT_EQ(store.batchGetDocuments()[0], (QStringList{name(Doc::status), name(Doc::islandPreferences)}));
    EXPECT_EQ(store.server().requests()[0].header("authorization"), "Bearer " + identity->token.toUtf8());
    // The later counts are relative to this one, so it does not matter in how many elements the
    // first read was delivered.
    const int afterFirst = int(received.elements.size());

    // Nothing changed: a read, no snapshot. Then a new update time alone gives one.
    nextPoll();
    store.touchDocument(path(Doc::status));
    nextPoll();
    // Exactly one more element after two reads: the first read, without a change, must have added
    // none.
    ASSERT_TRUE(waitFor([&] { return received.elements.size() == afterFirst + 1; }));
    EXPECT_EQ(received.elements.last()[0].snapshot.data, first[0].snapshot.data);

    // A document that appears, and changed content.
    store.putDocument(path(Doc::islandPreferences), R"({"style":{"stringValue":"compact"}})");
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::islandPreferences) == QByteArray(R"({"style":"compact"})"); }));
    store.putDocument(path(Doc::status), R"({"phase":{"stringValue":"idle"}})");
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status) == QByteArray(R"({"phase":"idle"})"); }));
    // Three deliveries after the first read: the new update time, the document that appeared and
    // the changed content. The document that stayed the same in each of those reads added nothing.
    EXPECT_EQ(received.elements.size(), afterFirst + 3);
    EXPECT_FALSE(received.end.has_value());
}

// Listeners are counted per document, not per consumer, and a listener lives until its last
// consumer stops.
TEST_F(FirestoreSyncTest, ConsumersOfOneDocumentShareOneListener)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    Received a;
    observe(a, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return a.latest(Doc::status).has_value(); }));

    // The second consumer gets the latest snapshot at once, without another read.
    Received b;
    observe(b, {Doc::status, Doc::resetCredits});
    // Checked without running the event loop: the known snapshot of status is handed over inside
    // observe(). It holds one update because resetCredits has not been read yet.
    ASSERT_FALSE(b.elements.isEmpty());
    EXPECT_EQ(b.elements[0].size(), 1);
    EXPECT_EQ(b.latest(Doc::status), QByteArray(R"({"v":1})"));
    ASSERT_TRUE(waitFor([&] { return b.latest(Doc::resetCredits).has_value(); }));
    EXPECT_EQ(feedsMade, 1);
    // Two consumers hold three interests between them, but status is shared, so there are two
    // listeners.
    EXPECT_EQ(feed->listenerCount(), 2);
    // One read for all listened documents, each named once.
    EXPECT_EQ(store.batchGetDocuments().last(), (QStringList{name(Doc::status), name(Doc::resetCredits)}));

    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"2"}})");
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return a.latest(Doc::status) == QByteArray(R"({"v":2})") && b.latest(Doc::status) == QByteArray(R"({"v":2})"); }));

    a.listening.stop();
    // b still needs status, so the listener stays when a leaves, and the count of two does not
    // move.
    EXPECT_TRUE(sync->hasListener(Doc::status));
    EXPECT_EQ(feed->listenerCount(), 2);
    b.listening.stop();
    EXPECT_EQ(sync->subscriptionCount(), 0);
    EXPECT_EQ(feed->listenerCount(), 0);
    // No consumer, no reads: nothing is waiting on the scheduler any more.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    const int reads = store.batchGetCount();
    // Ten read intervals of 30 s at once. The short real-time run that follows lets a stray
    // request reach the store, where it would be counted.
    clock.advance(300s);
    velmora::testing::runEventLoopFor(50ms);
    EXPECT_EQ(store.batchGetCount(), reads);
    // Stopping is the consumer's own choice and is not reported back to it as an end.
    EXPECT_FALSE(a.end.has_value());
    EXPECT_FALSE(b.end.has_value());
}

// A scope can be replaced in two ways: its authority moves on, or a consumer arrives with an
// access for another scope. Both must cancel the old consumers and leave no listener on the old
// tenant's documents.
TEST_F(FirestoreSyncTest, AScopeChangeTearsEverythingDown)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    struct Case {
        const char* name;
        bool reauthorize; // the authority moves to another scope; else another authority's access arrives
    };
    for (const Case& c : {Case{"authority moved", true}, Case{"another access", false}}) {
        // The round before may have moved the authority to the other tenant, so each round starts
        // again from the first scope.
        authority = authorizedAuthority(kEndpoint, &scope);
        identity->user = VelmoraCloudUser{scope.accountID};
        Received first;
        observe(first, {Doc::status, Doc::threadSource});
        ASSERT_TRUE(waitFor([&] { return !first.elements.isEmpty() && first.elements.last().size() == 2; })) << c.name;
        ASSERT_EQ(sync->boundScope(), scope) << c.name;

        VelmoraDeviceMemberBinding other = binding(kEndpoint);
        // Another tenant makes this a different scope and gives its documents other paths.
        other.relayTenantID = QString(64, u'b');
        VelmoraRelayScope next = scopeFor(other);
        std::shared_ptr<VelmoraRelayAuthority> nextAuthority = authority;
        if (c.reauthorize) {
            ASSERT_TRUE(authority->authorize(next, proofFor(other), [] { return true; }).has_value());
            // The sync has to notice the move by itself, since nobody calls it here. That takes a
            // turn of the event loop, hence the wait.
            ASSERT_TRUE(waitFor([&] { return first.end.has_value(); })) << c.name;
            EXPECT_FALSE(sync->boundScope().has_value()) << c.name;
        } else {
            // The first authority keeps its scope in this case, so nothing ends until observe()
            // brings the new access.
            nextAuthority = VelmoraRelayAuthority::make(std::nullopt);
            ASSERT_TRUE(nextAuthority->authorize(next, proofFor(other), [] { return true; }).has_value());
        }
        // The old tenant's document holds 1 and this one 9, so a 9 can come only from the new
        // path.
        store.putDocument(path(Doc::status, next), R"({"v":{"integerValue":"9"}})");
        Received second;
        observe(second, {Doc::status}, *nextAuthority->access(next));
        if (!c.reauthorize) {
            ASSERT_TRUE(first.end.has_value()) << c.name; // rebinding tore the old scope down at once
        }
        EXPECT_TRUE(first.end->cancelled) << c.name;
        EXPECT_EQ(endKind(first), ErrorKind::cancelled) << c.name;
        EXPECT_EQ(sync->boundScope(), next) << c.name;
        ASSERT_TRUE(waitFor([&] { return second.latest(Doc::status) == QByteArray(R"({"v":9})"); })) << c.name;
        // The latest read names the new tenant's document alone; neither of the two documents of
        // the old scope is asked for again.
        EXPECT_EQ(store.batchGetDocuments().last(), QStringList{store.documentsRoot() + u'/' + path(Doc::status, next)}) << c.name;
        EXPECT_EQ(feed->listenerCount(), 1) << c.name;
        // Rebinding replaces the identity listener. A second one left over from the old scope
        // would show here as 2.
        EXPECT_EQ(identity->listenerCount(), 1) << c.name;
        // Ends the remaining consumer inside the call and unbinds the scope, so the next round
        // starts from nothing. The feed object itself stays and is used again, which the count
        // after the loop confirms.
        sync->tearDown();
        ASSERT_TRUE(second.end.has_value()) << c.name;
        EXPECT_EQ(endKind(second), ErrorKind::cancelled) << c.name;
        EXPECT_EQ(identity->listenerCount(), 0) << c.name;
        EXPECT_EQ(feed->listenerCount(), 0) << c.name;
    }
    EXPECT_EQ(feedsMade, 1);
}

// The scope belongs to the signed-in account, so losing that account must drop the scope in the
// authority as well as in the sync.
TEST_F(FirestoreSyncTest, AnIdentityChangeDropsTheScope)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    struct Case {
        const char* name;
        std::optional<VelmoraCloudUser> next;
    };
    for (const Case& c : {Case{"signed out", std::nullopt}, Case{"another user", VelmoraCloudUser{QStringLiteral("owner-2")}}}) {
        authority = authorizedAuthority(kEndpoint, &scope);
        // Set before anything listens to the identity. The change the sync has to react to is the
        // change() call further down.
        identity->user = VelmoraCloudUser{scope.accountID};
        Received received;
        observe(received, {Doc::status});
        ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status).has_value(); })) << c.name;
        identity->change(c.next);
        ASSERT_TRUE(waitFor([&] { return received.end.has_value(); })) << c.name;
        // Checked on the authority itself: with the scope gone there, an access for it can no
        // longer be had.
        EXPECT_FALSE(authority->currentScope().has_value()) << c.name;
        EXPECT_EQ(endKind(received), ErrorKind::cancelled) << c.name;
        EXPECT_FALSE(sync->boundScope().has_value()) << c.name;
        EXPECT_EQ(identity->listenerCount(), 0) << c.name;
    }
}

// These identities are turned away on the client with the same error as a 401 from the store,
// before a feed is made or a request sent.
TEST_F(FirestoreSyncTest, IdentitiesThatMayNotListenNeverGetAListener)
{
    struct Case {
        const char* name;
        // Also absent in the "sync claim" case, where the loop signs in the right account so that
        // the claim alone decides.
        std::optional<QString> user; // absent: signed out
        QByteArray claims;
    };
    const std::vector<Case> cases = {
        {"signed out", std::nullopt, R"({"sub":"x"})"},
        {"another account", QStringLiteral("owner-2"), R"({"sub":"x"})"},
        {"sync identity", QStringLiteral("vm-sync-owner-1"), R"({"sub":"x"})"},
        {"sync claim", std::nullopt, R"({"sub":"x","vmSync":true})"},
    };
    for (const Case& c : cases) {
        authority = authorizedAuthority(kEndpoint, &scope);
        if (c.user && c.user->startsWith(u"vm-sync-")) {
            // The scope belongs to that identifier, which still may not listen.
            VelmoraDeviceMemberBinding b = binding(kEndpoint);
            // Makes the account of the scope equal to the user. Without this the case would
            // already fail as another account, and the prefix would go untested.
            b.ownerAccountID = *c.user;
            scope = scopeFor(b);
            ASSERT_TRUE(authority->authorize(scope, proofFor(b), [] { return true; }).has_value());
        }
        identity->user = c.user ? VelmoraCloudUser{*c.user} : std::optional<VelmoraCloudUser>();
        if (!c.user && c.claims.contains("vmSync"))
            identity->user = VelmoraCloudUser{scope.accountID};
        // The store is not told about this token, which does not matter as long as no read goes
        // out.
        identity->token = tokenWith(c.claims);
        const int reads = store.batchGetCount();
        Received received;
        observe(received, {Doc::status});
        ASSERT_TRUE(waitFor([&] { return received.end.has_value(); })) << c.name;
        EXPECT_EQ(endKind(received), ErrorKind::rejected) << c.name;
        EXPECT_EQ(received.end->error->status, 401) << c.name;
        EXPECT_EQ(received.end->message, QStringLiteral("Couldn’t connect to cloud sync (HTTP 401). Try again.")) << c.name;
        EXPECT_FALSE(authority->currentScope().has_value()) << c.name;
        // The 401 was decided locally: the store saw no read.
        EXPECT_EQ(store.batchGetCount(), reads) << c.name;
        EXPECT_EQ(feedsMade, 0) << c.name;
    }
}

// A 401 or 403 means that the account may not read, so the scope is dropped. A 400 or 500 ends the
// streams but keeps the scope, so that a consumer can try again.
TEST_F(FirestoreSyncTest, StoreAnswersEndTheFeedsAsTheyMust)
{
    struct Case {
        const char* name;
        int status;
        bool dropsScope;
    };
    const std::vector<Case> cases = {
        {"unauthenticated", 401, true}, {"permission denied", 403, true}, {"bad request", 400, false}, {"server", 500, false},
    };
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    for (const Case& c : cases) {
        authority = authorizedAuthority(kEndpoint, &scope);
        identity->user = VelmoraCloudUser{scope.accountID};
        Received received;
        observe(received, {Doc::status, Doc::resetCredits});
        // The first read has to be over before failNext(), or the failure would hit that read and
        // the stream would end without a snapshot.
        ASSERT_TRUE(waitFor([&] { return !received.elements.isEmpty() && received.elements.last().size() == 2; })) << c.name;
        store.failNext(c.status);
        nextPoll();
        ASSERT_TRUE(waitFor([&] { return received.end.has_value(); })) << c.name;
        // The first error ends the stream, also when the tear-down that followed cancelled the rest.
        EXPECT_EQ(endKind(received), ErrorKind::rejected) << c.name;
        EXPECT_EQ(received.end->error->status, c.status) << c.name;
        EXPECT_EQ(received.end->message,
                  QStringLiteral("Couldn’t connect to cloud sync (HTTP %1). Try again.").arg(c.status)) << c.name;
        // The message reaches the consumer, so the token must not appear in it.
        EXPECT_FALSE(received.end->message.contains(identity->token)) << c.name;
        EXPECT_EQ(authority->currentScope().has_value(), !c.dropsScope) << c.name;
        EXPECT_EQ(sync->subscriptionCount(), 0) << c.name;
        if (c.dropsScope) {
            ASSERT_TRUE(waitFor([&] { return !sync->boundScope().has_value(); })) << c.name;
        }
        // After a 400 or 500 the scope can still be bound. Unbinding it lets the next round begin
        // like the first.
        sync->tearDown();
    }

    // A request without the right token is refused by the store like the real one.
    authority = authorizedAuthority(kEndpoint, &scope);
    identity->user = VelmoraCloudUser{scope.accountID};
    // From here the identity's own token is the wrong one. This comes last because no later read
    // in this test could succeed.
    store.setAcceptedToken("another-token");
    Received refused;
    observe(refused, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return refused.end.has_value(); }));
    EXPECT_EQ(refused.end->error->status, 401);
    EXPECT_FALSE(authority->currentScope().has_value());
}

// A 429 or 503 is a delay, not an end. The wait is what the answer asks for, held between 30 s and
// 300 s, or 60 s when it names none: 45 stays 45, 1 becomes 30 and 9000 becomes 300.
TEST_F(FirestoreSyncTest, ThrottledAndUnavailableAnswersWaitAndKeepTheFeeds)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    Received received;
    observe(received, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status).has_value(); }));

    struct Case {
        const char* name;
        int status;
        std::optional<QByteArray> retryAfter;
        std::chrono::seconds wait;
    };
    const std::vector<Case> cases = {
        {"throttled", 429, QByteArray("45"), 45s},
        {"unavailable without a time", 503, std::nullopt, 60s},
        {"too short a time", 429, QByteArray("1"), 30s},
        {"too long a time", 503, QByteArray("9000"), 300s},
    };
    int value = 1;
    for (const Case& c : cases) {
        store.failNext(c.status, c.retryAfter);
        nextPoll();
        // The failed answer must be handled and its wait scheduled before the clock moves again,
        // or the steps below would not measure that wait.
        settle();
        // A new value in each round, 2 to 5, so the read after the wait always has something to
        // deliver.
        store.putDocument(path(Doc::status), QByteArray(R"({"v":{"integerValue":")") + QByteArray::number(++value) + R"("}})");
        const int reads = store.batchGetCount();
        // One second short of the wait, for example 44 s of 45 s, must not read. The remaining
        // second must.
        clock.advance(c.wait - 1s);
        velmora::testing::runEventLoopFor(20ms);
        EXPECT_EQ(store.batchGetCount(), reads) << c.name;
        nextPoll(1s);
        const QByteArray expected = QByteArray(R"({"v":)") + QByteArray::number(value) + "}";
        ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status) == expected; })) << c.name;
        // The same consumer lives through all four rounds, and each round begins with the plain 30
        // s step, so a longer wait does not carry over once a read has succeeded.
        EXPECT_FALSE(received.end.has_value()) << c.name;
    }
    EXPECT_TRUE(authority->currentScope().has_value());
}

// Two sizes of damage: fields that cannot be converted end one document's feed, while an answer
// that makes no sense as a whole ends the feeds it was meant for. Neither costs the scope.
TEST_F(FirestoreSyncTest, AMalformedAnswerOrUnreadableFieldsEndWithUnavailable)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    store.putDocument(path(Doc::resetCredits), R"({"blob":{"bytesValue":"AAEC"}})");
    Received received;
    observe(received, {Doc::status, Doc::resetCredits});
    // Bytes have no JSON form: that document's feed ends, the other one streams on.
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status).has_value(); }));
    // The consumer's stream stays open as long as one of its documents still has a feed.
    EXPECT_FALSE(received.end.has_value());
    EXPECT_FALSE(sync->hasListener(Doc::resetCredits));
    EXPECT_TRUE(sync->hasListener(Doc::status));

    // Names a document that was not asked for and leaves out the one that was, so the answer
    // cannot be matched to the request.
    store.answerNextWith(R"([{"found":{"name":"elsewhere","updateTime":"2023-11-14T22:13:20Z"}}])");
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return received.end.has_value(); }));
    EXPECT_EQ(endKind(received), ErrorKind::unavailable);
    EXPECT_TRUE(authority->currentScope().has_value());
}

TEST_F(FirestoreSyncTest, ASlowAnswerForAFeedThatEndedIsDropped)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    store.holdNext();
    Received received;
    observe(received, {Doc::status});
    // The request has arrived and its answer is held back, so the read is certain to be out when
    // the second consumer joins.
    ASSERT_TRUE(waitFor([&] { return store.server().heldCount() == 1; }));
    // While the read is out, a second consumer asks for another document: it is read right after.
    Received joined;
    observe(joined, {Doc::threadSource});
    store.server().releaseHeld();
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status).has_value() && joined.latest(Doc::threadSource).has_value(); }));
    // The clock has not moved, so the second read did not come from the interval: a document added
    // during a read causes one as soon as the answer is in. That read covers both documents.
    EXPECT_EQ(store.batchGetCount(), 2);
    EXPECT_EQ(store.batchGetDocuments().last(), (QStringList{name(Doc::status), name(Doc::threadSource)}));

    // A held read whose consumers all left gives nobody anything.
    store.holdNext();
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return store.server().heldCount() == 1; }));
    const auto before = received.elements.size();
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"2"}})");
    // Both consumers leave while the answer is still held, so it arrives for listeners that no
    // longer exist.
    received.listening.stop();
    joined.listening.stop();
    store.server().releaseHeld();
    // Real time for the released answer to come in; a wrong delivery would then show in the count.
    velmora::testing::runEventLoopFor(100ms);
    EXPECT_EQ(received.elements.size(), before);
    // The late answer must not schedule another read either.
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // A new consumer starts over with a fresh read.
    Received again;
    observe(again, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return again.latest(Doc::status) == QByteArray(R"({"v":2})"); }));
}

// The sync refuses an address without TLS before it sends anything, since each read carries the
// token in its authorization header.
TEST_F(FirestoreSyncTest, TheTokenNeverGoesOverPlainHttp)
{
    LoopbackHttpsServer plain(LoopbackHttpsServer::Options{LoopbackHttpsServer::Transport::PlainHttp, nullptr});
    ASSERT_TRUE(plain.isListening());
    // Replaces the app and sync from SetUp with a pair that points at the plain server.
    configureApp(plain.baseUrl());
    Received received;
    observe(received, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return received.end.has_value(); }));
    EXPECT_EQ(endKind(received), ErrorKind::unavailable);
    // The server counts requests, so zero means that no header, and with it no token, was sent.
    EXPECT_EQ(plain.requestCount(), 0);
}

// The identity's text is passed on unchanged instead of the general cloud sync message. The scope
// stays, so the same access serves for the retry.
TEST_F(FirestoreSyncTest, AFailedIdentityTokenEndsTheFeedWithItsOwnWords)
{
    identity->tokenFailure = QStringLiteral("The network connection was lost.");
    Received received;
    observe(received, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return received.end.has_value(); }));
    EXPECT_EQ(endKind(received), ErrorKind::identity);
    EXPECT_EQ(received.end->message, QStringLiteral("The network connection was lost."));
    EXPECT_TRUE(authority->currentScope().has_value());
    // The next attempt tries again.
    identity->tokenFailure.reset();
    Received retried;
    observe(retried, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return retried.latest(Doc::status).has_value(); }));
}

// Events are recorded in the order they happen, so the whole trace is compared, not just which
// events occur.
TEST_F(FirestoreSyncTest, DiagnosticsTraceAttachesSnapshotsAndRecoveries)
{
    // Switched on before the first observe(), so that the first attach is part of the trace.
    diagnostics.enabled = true;
    using Operation = VelmoraSyncDiagnostics::Operation;
    using Trigger = VelmoraSyncDiagnostics::Trigger;
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    Received received;
    observe(received, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status).has_value(); }));
    store.touchDocument(path(Doc::status));
    nextPoll();
    // One consumer with one document gets one element per change: the first snapshot makes 1 and
    // the touch makes 2.
    ASSERT_TRUE(waitFor([&] { return received.elements.size() == 2; }));
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"2"}})");
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return received.elements.size() == 3; }));
    store.failNext(500);
    nextPoll();
    ASSERT_TRUE(waitFor([&] { return received.end.has_value(); }));
    Received again;
    observe(again, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return again.latest(Doc::status).has_value(); }));

    QList<std::pair<Operation, Trigger>> trace;
    for (const auto& event : diagnostics.events()) {
        EXPECT_EQ(event.document, Doc::status);
        trace.append({event.operation, event.trigger});
    }
    // In order: the first observe and its read, the touch, which changes only the update time, the
    // new value, the 500 with the detach it causes, and the second observe. That one counts as a
    // reattach, and its first answer logs the recovery ahead of the snapshot.
    const QList<std::pair<Operation, Trigger>> expected = {
        {Operation::attach, Trigger::foregroundAttach}, {Operation::initialServer, Trigger::callback},
        {Operation::metadataOnly, Trigger::callback},   {Operation::changedServer, Trigger::callback},
        {Operation::error, Trigger::callback},          {Operation::detach, Trigger::callback},
        {Operation::attach, Trigger::observedReattach}, {Operation::recovery, Trigger::callback},
        {Operation::initialServer, Trigger::callback},
    };
    EXPECT_EQ(trace, expected);
}

// Reads slow down when nothing changes, from 30 s to 120 s apart, and refresh() undoes that.
TEST_F(FirestoreSyncTest, ReadsSpaceOutWhileNothingChangesAndARefreshReadsAtOnce)
{
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"1"}})");
    Received received;
    observe(received, {Doc::status});
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status).has_value(); }));
    // The first read and nine more without a change: the reads then come 120 s apart.
    for (int i = 0; i < 9; ++i)
        nextPoll();
    // The tenth unchanged answer has to be handled first, since it is what sets the longer wait.
    settle();
    const int reads = store.batchGetCount();
    // One second short of 120 s must stay quiet; the nextPoll(1s) below supplies the last one.
    clock.advance(119s);
    velmora::testing::runEventLoopFor(20ms);
    EXPECT_EQ(store.batchGetCount(), reads);
    nextPoll(1s);

    // The application became active: a read at once, and the short interval again.
    store.putDocument(path(Doc::status), R"({"v":{"integerValue":"2"}})");
    // The clock does not move here, so the new value can arrive only because refresh() started a
    // read.
    sync->refresh();
    ASSERT_TRUE(waitFor([&] { return received.latest(Doc::status) == QByteArray(R"({"v":2})"); }));
    // Passes only if the interval is back at 30 s. At 120 s this step would start no read.
    nextPoll(30s);
}
