// The speech upload controller and its recipient key sync against the loopback HTTPS bridge, with
// time on a manual clock and scheduler. What it uploads is opened by the independent
// implementation (Python's cryptography) with the recipient's private key.
#include "VelmoraRelay/speech/codex_speech_upload_controller.h"
#include "VelmoraRelay/speech/codex_speech_text.h"

#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "relay/relay_fixtures.h"
#include "speech_peer.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
using namespace velmora::speech_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::runEventLoopUntil;
using velmora::testing::ScriptedReply;

namespace {

// Removes the publisher's own pacing: each turn comes at once and a request to defer a lane is
// ignored. The delays seen in these tests therefore come from the controller, not from the
// transport below it.
class NoWaitPacer final : public BridgePublicationPacing {
public:
    QCoro::Task<Expected<double, RelayTransportError>> waitForTurn(QString, std::shared_ptr<RelayCancellation>) override
    {
        co_return 0.0;
    }
    void deferLane(const QString&, double) override { }
};

// Produces the body the bridge sends for a recipients read. The encoding result is dereferenced
// unchecked, so it must only be given lists that encode.
QByteArray recipientsJson(const QList<CodexSpeechRecipient>& recipients)
{
    return *json::encodeJson(CodexSpeechRecipientList{recipients});
}

// Gives each test its own loopback bridge, stores, clock and an unbound controller. A test binds
// it with configure(), or calls enable() to get uploads running, and then steers it through the
// server's replies and the manual clock.
class SpeechUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // listening server.
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        endpoint = server.baseUrl().toString();
        // Also fills in scope, whose storage identifier is part of the defaults key under which
        // the consent is stored.
        authority = authorizedAuthority(endpoint, &scope);
        defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        // Alice gets the id of b's and Bob that of a's, so sorting by device id reverses the order
        // {alice, bob} in which the tests hand them over. A missing sort is thereby noticed.
        alice = makeRecipient(QString(64, u'b'), &alicePrivate);
        bob = makeRecipient(QString(64, u'a'), &bobPrivate);
        controller = makeController();
    }

    // Each controller made here shares the fixture's defaults, keychain, authority and clock, so a
    // second one finds what the first has stored, as after a restart. The fields are read at the
    // time of the call: a test that replaces authority must do so before calling this.
    std::unique_ptr<CodexSpeechUploadController> makeController()
    {
        CodexSpeechUploadController::Dependencies d;
        d.defaults = defaults;
        d.keychain = CodexSpeechKeychain{QStringLiteral("app.velmora.relay.speech"), keychain};
        d.authority = authority;
        // A copy of the shared services is changed, leaving the shared set as it was for other
        // users.
        d.services = BridgePublisher::Services::shared();
        d.services.pacer = std::make_shared<NoWaitPacer>();
        d.services.clock = &clock;
        // Without the loopback server's client configuration, the TLS connection to the test
        // bridge would not be accepted.
        d.services.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        // The controller and its services get the same clock, so request times and retry delays
        // advance together. Only plain pointers are handed over; the fixture keeps ownership.
        d.clock = &clock;
        d.scheduler = &scheduler;
        return std::make_unique<CodexSpeechUploadController>(std::move(d));
    }

    // Binds and turns uploads on with the two recipients listed by the bridge.
    void enable()
    {
        // Binding comes first, because turning uploads on needs an endpoint and a credential to
        // sync with.
        await(controller->configure(endpoint, kCredential));
        // Replies are used up in the order of the requests: first the recipients read, then the
        // delivery of the wrapped keys. These two requests open the server's record, so tests that
        // call enable() find their own from index 2 on.
        server.enqueue(ScriptedReply::json(200, recipientsJson({alice, bob})));
        server.enqueue(ScriptedReply::ok());
        ASSERT_TRUE(await(controller->setUploadsEnabled(true, clock.nowEpochSeconds())));
        ASSERT_TRUE(controller->isUploadReady());
    }

    // Both texts are derived from the response id, so a document rebuilt from the same arguments
    // equals the one uploaded, and a mixed-up reply would show in its text.
    CodexSpeechDocument document(const QString& thread, const QString& response, std::int64_t completedAt)
    {
        CodexSpeechDocument d;
        d.threadID = thread;
        d.responseID = response;
        d.title = QStringLiteral("Title");
        d.speechText = QStringLiteral("Spoken ") + response;
        d.speechTextWithoutCodeDescriptions = QStringLiteral("Spoken ") + response;
        d.completedAtEpochSeconds = completedAt;
        return d;
    }

    // Runs the event loop until the upload task has ended.
    void settle()
    {
        // The 30 seconds are real time. The manual clock stands still meanwhile, so a delay on it
        // has to be passed with advance().
        ASSERT_TRUE(runEventLoopUntil([&] { return !controller->hasUploadTask(); }, std::chrono::seconds(30)));
    }
    // Converted to whole milliseconds, so 0.5 becomes 500 and anything finer is cut off.
    void advance(double seconds) { clock.advance(std::chrono::milliseconds(qint64(seconds * 1000))); }

    // Lists method and path in the order of arrival, so one comparison checks which requests were
    // made, how many, and in what order.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out.append(QString::fromUtf8(r.method + ' ' + r.path));
        return out;
    }

    // Members are destroyed in reverse order, so the folder outlives the defaults store that keeps
    // its file in it.
    QTemporaryDir folder;
    ManualClock clock;
    // Takes the clock by reference and must stay declared after it.
    ManualScheduler scheduler{clock};
    LoopbackHttpsServer server;
    QString endpoint;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    CodexSpeechRecipient alice, bob;
    QByteArray alicePrivate, bobPrivate;
    // Declared last and so destroyed first, while the clock and scheduler it points to still
    // exist.
    std::unique_ptr<CodexSpeechUploadController> controller;
};

const QString kGetRecipients = QStringLiteral("GET /v1/speech-recipients");
const QString kPutKeys = QStringLiteral("PUT /v1/speech-keys");
const QString kPutResponse = QStringLiteral("PUT /v1/speech-responses");

} // namespace

TEST_F(SpeechUploadTest, TurningUploadsOnDeliversTheKeyToEveryRecipientAndStoresTheConsent)
{
    enable();
    // The recipients have to be known before the key can be wrapped for them, hence the read
    // before the delivery.
    EXPECT_EQ(paths(), (QStringList{kGetRecipients, kPutKeys}));
    EXPECT_EQ(server.requests()[0].header("authorization"), "DeviceAccess " + kCredential.toUtf8());
    const auto sent = json::decodeJson<CodexSpeechWrappedKeyList>(server.requests()[1].body);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->keys.size(), 2);
    // In device order: bob's device id sorts first.
    EXPECT_EQ(sent->keys[0].recipientDeviceID, bob.deviceID);
    EXPECT_EQ(sent->keys[1].recipientDeviceID, alice.deviceID);
    EXPECT_EQ(sent->keys[0].createdAtEpochSeconds, clock.nowEpochSeconds());

    const CodexSpeechContentKey key = *controller->contentKey();
    // The consent names the key it was given for and the scope it belongs to. Binding again later
    // compares that key id with the key in the keychain.
    EXPECT_EQ(controller->consent()->keyID, key.keyID());
    EXPECT_EQ(controller->consent()->scopeID, scope.storageIdentifier());
    const auto storedConsent =
        json::decodeJson<CodexSpeechUploadController::Consent>(*defaults->data(QStringLiteral("speech-upload-consent-v3.") + scope.storageIdentifier()));
    ASSERT_TRUE(storedConsent);
    EXPECT_EQ(*storedConsent, *controller->consent());

    // The skip ends the test here, so the checks that need no Python stand above it and run on
    // every machine.
    if (!peerAvailable())
        GTEST_SKIP() << "/usr/bin/python3 with python3-cryptography is not installed";
    // Entry 1 is Alice's after sorting, so it has to be opened with her private key.
    boost::json::object unwrap{{"op", "unwrap"}, {"wrapped", json::encodeValue(sent->keys[1])},
                               {"privateKey", base64Encode(alicePrivate).toStdString()}};
    const auto opened = runPeer(unwrap);
    ASSERT_FALSE(opened.contains("error")) << boost::json::serialize(opened);
    EXPECT_EQ(text(opened.at("contentKey")), QString::fromLatin1(base64Encode(key.bytes)));
}

TEST_F(SpeechUploadTest, AcceptedDocumentsAreUploadedNewestFirstAsEnvelopesTheRecipientsCanOpen)
{
    enable();
    const std::int64_t now = clock.nowEpochSeconds();
    server.setHandler([](const auto&) { return ScriptedReply::ok(); });
    // Handed in together: both wait when the task picks the newest.
    controller->enqueue(document(QStringLiteral("t1"), QStringLiteral("old"), now - 100));
    controller->enqueue(document(QStringLiteral("t2"), QStringLiteral("new"), now - 10));
    settle();
    // The key was delivered moments ago: no second recipients read.
    ASSERT_EQ(paths().mid(2), (QStringList{kPutResponse, kPutResponse}));
    // Index 2 is the first request after the two made by enable().
    const auto first = json::decodeJson<CodexEncryptedSpeechEnvelope>(server.requests()[2].body);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->responseID, QStringLiteral("new"));
    // 2,592,000 seconds are 30 days of 86,400. They count from the time of the upload, not from
    // the reply's completion 10 seconds earlier.
    EXPECT_EQ(first->expiresAtEpochSeconds, now + 2'592'000);
    EXPECT_EQ(controller->published(), (QMap<QString, QString>{{QStringLiteral("t1"), QStringLiteral("old")},
                                                               {QStringLiteral("t2"), QStringLiteral("new")}}));
    // Already published: ignored; a new response of the thread is accepted.
    controller->enqueue(document(QStringLiteral("t1"), QStringLiteral("old"), now));
    EXPECT_TRUE(controller->pending().isEmpty());
    controller->enqueue(document(QStringLiteral("t1"), QStringLiteral("newer"), now));
    settle();
    // Two requests from enable(), two uploads, and one for the newer reply; the ignored one sent
    // nothing.
    EXPECT_EQ(server.requestCount(), 5);

    if (!peerAvailable())
        GTEST_SKIP() << "/usr/bin/python3 with python3-cryptography is not installed";
    // The envelope is opened with the content key itself, the same key that the recipients get in
    // wrapped form.
    boost::json::object open{{"op", "open"}, {"envelope", json::encodeValue(*first)},
                             {"key", base64Encode(controller->contentKey()->bytes).toStdString()}};
    const auto opened = runPeer(open);
    ASSERT_FALSE(opened.contains("error")) << boost::json::serialize(opened);
    EXPECT_EQ(*json::decodeValue<CodexSpeechDocument>(opened.at("document")), document(QStringLiteral("t2"), QStringLiteral("new"), now - 10));
}

TEST_F(SpeechUploadTest, OnlyRepliesOfTheLastDayAndNotFromTheFutureAreAccepted)
{
    enable();
    const std::int64_t now = clock.nowEpochSeconds();
    const std::int64_t enabledAfter = controller->consent()->enabledAfter;
    // The consent starts at this very second, yet the cases below accept a reply completed a day
    // before it: the age of a reply decides, not whether it came before the consent.
    ASSERT_EQ(enabledAfter, now);
    struct Case {
        std::int64_t completedAt;
        bool accepted;
    };
    // Both ends of the window belong to it: exactly 86,400 seconds old and exactly now are
    // accepted, one second beyond either is not.
    const Case cases[] = {{now - 86'400, true}, {now - 86'401, false}, {now, true}, {now + 1, false}};
    int thread = 0;
    for (const Case& c : cases) {
        // Clears the previous case, whose upload task would otherwise make a refused document look
        // accepted.
        controller->cancelPendingWork();
        controller->enqueue(document(QString::number(++thread), QStringLiteral("r"), c.completedAt));
        // The upload task may already have taken the document out of the pending map, so either
        // sign counts as accepted.
        EXPECT_EQ(controller->pending().contains(QString::number(thread)) || controller->hasUploadTask(), c.accepted) << c.completedAt;
    }
    controller->cancelPendingWork();
    // Two documents of one thread: the one queued last replaces the other.
    server.setHandler([](const auto&) { return ScriptedReply::ok(); });
    controller->enqueue(document(QStringLiteral("same"), QStringLiteral("a"), now));
    // Completed 50 seconds before the first one and still the winner, so the order of queueing
    // decides within a thread, not the completion time.
    controller->enqueue(document(QStringLiteral("same"), QStringLiteral("b"), now - 50));
    settle();
    EXPECT_EQ(controller->published().value(QStringLiteral("same")), QStringLiteral("b"));
}

TEST_F(SpeechUploadTest, FailuresAreRetriedAfterTheirDelayOrGivenUp)
{
    enable();
    const std::int64_t now = clock.nowEpochSeconds();
    // The key sync's own requests succeed; the envelope uploads answer in turn.
    QList<ScriptedReply> uploads = {ScriptedReply::json(503, "{}"),
                                    ScriptedReply::json(429, "{}").withHeader("Retry-After", "120"),
                                    ScriptedReply::json(400, "{}")};
    QStringList uploaded;
    // The path chooses the answer, because a key sync may run between the uploads and must not use
    // up one of the scripted failures.
    server.setHandler([&](const velmora::testing::RecordedRequest& r) {
        if (r.path == "/v1/speech-recipients")
            return ScriptedReply::json(200, recipientsJson({alice, bob}));
        if (r.path == "/v1/speech-responses") {
            uploaded.append(json::decodeJson<CodexEncryptedSpeechEnvelope>(r.body)->responseID);
            return uploads.isEmpty() ? ScriptedReply::ok() : uploads.takeFirst();
        }
        return ScriptedReply::ok();
    });
    // An entry in the scheduler means that the controller has handled a failure and is now waiting
    // out its delay.
    const auto waiting = [&] { return scheduler.pendingCount() > 0; };
    controller->enqueue(document(QStringLiteral("t"), QStringLiteral("r1"), now));
    ASSERT_TRUE(runEventLoopUntil(waiting, std::chrono::seconds(10)));
    EXPECT_EQ(uploaded, QStringList{QStringLiteral("r1")});
    // A reply that failed for now goes back to the pending map, where a newer one of the same
    // thread can take its place.
    EXPECT_TRUE(controller->pending().contains(QStringLiteral("t")));
    // A newer reply of the thread queued during the wait replaces the failed one.
    controller->enqueue(document(QStringLiteral("t"), QStringLiteral("r2"), now));
    // The 503 names no delay, and the retry comes after 15 seconds.
    advance(15);
    // The request is recorded before its answer has been handled. Waiting for the new delay as
    // well makes sure that the clock is not advanced before the 120 seconds have begun.
    ASSERT_TRUE(runEventLoopUntil([&] { return uploaded.size() == 2 && waiting(); }, std::chrono::seconds(10)));
    EXPECT_EQ(uploaded.last(), QStringLiteral("r2"));
    // The delay from Retry-After is kept to the second: nothing goes out after 119, and the one
    // second below releases the third upload.
    advance(119);
    EXPECT_EQ(uploaded.size(), 2);
    advance(1);
    settle();
    EXPECT_EQ(uploaded.size(), 3);
    // The 400 ends the attempts, and the response id is remembered for its thread, so queueing the
    // same reply again below starts no task.
    EXPECT_EQ(controller->rejected().value(QStringLiteral("t")), QStringLiteral("r2"));
    EXPECT_TRUE(controller->published().isEmpty());
    controller->enqueue(document(QStringLiteral("t"), QStringLiteral("r2"), now));
    EXPECT_FALSE(controller->hasUploadTask());
}

TEST_F(SpeechUploadTest, BindingAgainRestoresTheStoredConsentWithoutAnyRequest)
{
    enable();
    server.setHandler([](const auto&) { return ScriptedReply::ok(); });
    controller->enqueue(document(QStringLiteral("t"), QStringLiteral("r"), clock.nowEpochSeconds()));
    settle();
    const int before = server.requestCount();

    // Starts without any state of its own and can take the consent and the key only from the
    // shared defaults and keychain.
    auto fresh = makeController();
    // Spaces and line breaks around the address are removed; otherwise it would not lead to the
    // scope of the stored consent.
    await(fresh->configure(QStringLiteral("  ") + endpoint + QStringLiteral("\n"), kCredential));
    EXPECT_TRUE(fresh->isUploadReady());
    EXPECT_EQ(*fresh->contentKey(), *controller->contentKey());
    EXPECT_EQ(server.requestCount(), before);

    await(controller->configure(endpoint, kCredential));
    EXPECT_TRUE(controller->isUploadReady());
    // Binding again forgets which replies were published, even for the same endpoint, while
    // consent and key come back from storage.
    EXPECT_TRUE(controller->published().isEmpty());

    // A consent whose key id no longer matches the keychain's key counts as none.
    CodexSpeechUploadController::Consent other = *controller->consent();
    other.keyID = QString(64, u'0');
    ASSERT_TRUE(defaults->set(QStringLiteral("speech-upload-consent-v3.") + scope.storageIdentifier(), *json::encodeJson(other)));
    await(controller->configure(endpoint, kCredential));
    // The binding itself still stands, as the scope id below shows; only the consent is dropped.
    EXPECT_FALSE(controller->isUploadReady());
    EXPECT_EQ(controller->scopeID(), scope.storageIdentifier());

    // Turning uploads off removes the stored consent.
    ASSERT_TRUE(await(controller->setUploadsEnabled(false, 0)));
    EXPECT_FALSE(defaults->contains(QStringLiteral("speech-upload-consent-v3.") + scope.storageIdentifier()));
}

TEST_F(SpeechUploadTest, UntrustedEndpointsNeverReceiveTheCredential)
{
    struct Case {
        const char* url;
        bool trusted;
    };
    // A path is allowed, but user info, a query, a fragment, a missing host or any scheme other
    // than https is refused. QUrl lowercases the scheme, so capitals make no difference.
    const Case cases[] = {
        {"https://bridge.example/relay", true}, {"https://user@bridge.example/", false},
        {"https://user:pw@bridge.example/", false}, {"https://bridge.example/?q=1", false},
        {"https://bridge.example/#f", false},     {"http://bridge.example/", false},
        {"https:///path", false},                 {"HTTPS://bridge.example/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexSpeechUploadController::isTrustedEndpoint(QUrl(QString::fromLatin1(c.url))), c.trusted) << c.url;

    LoopbackHttpsServer plain(LoopbackHttpsServer::Options{LoopbackHttpsServer::Transport::PlainHttp, nullptr});
    ASSERT_TRUE(plain.isListening());
    const QString http = plain.baseUrl().toString();
    // The authority is replaced before the controller is made, since makeController() takes
    // whatever the field holds at that moment.
    authority = authorizedAuthority(http, &scope);
    controller = makeController();
    await(controller->configure(http, kCredential));
    EXPECT_FALSE(await(controller->setUploadsEnabled(true, clock.nowEpochSeconds())));
    EXPECT_FALSE(controller->isUploadReady());
    EXPECT_EQ(plain.requestCount(), 0);
    // Even with an access for the http address, no speech request leaves.
    auto publisher = BridgePublisher::make(http, kCredential, *authority, BridgePublisher::Services::shared());
    ASSERT_TRUE(publisher);
    auto syncing = await(controller->syncRecipientKeys(*publisher, CodexSpeechContentKey{QByteArray(32, 'k')}));
    ASSERT_FALSE(syncing);
    // The sync error holds a BridgeFailure, which in turn holds the BridgeError, hence the two
    // nested gets.
    EXPECT_EQ(std::get<BridgeError>(std::get<BridgeFailure>(syncing.error())), BridgeError::of(BridgeError::Kind::invalidURL));
    EXPECT_EQ(plain.requestCount(), 0);
}

TEST_F(SpeechUploadTest, TheSyncIsPacedOnUptimeAndRepeatsADeliveryOnlyWhenItIsStale)
{
    enable();
    const CodexSpeechContentKey key = *controller->contentKey();
    const BridgePublisher publisher = *controller->publisher();
    server.setHandler([&](const auto& r) {
        return r.method == "GET" ? ScriptedReply::json(200, recipientsJson({alice, bob})) : ScriptedReply::ok();
    });
    // Five seconds after the delivery by enable(), the same key is answered from what is known,
    // without a request.
    advance(5);
    EXPECT_TRUE(await(controller->syncRecipientKeys(publisher, key)));
    EXPECT_EQ(server.requestCount(), 2);
    // 20 seconds after the delivery the list is read again, but it is unchanged and the delivery
    // is still fresh, so no keys are sent.
    advance(15);
    EXPECT_TRUE(await(controller->syncRecipientKeys(publisher, key)));
    EXPECT_EQ(paths().mid(2), QStringList{kGetRecipients});
    // A day later the delivery itself is stale and is repeated although the list is the same.
    advance(86'400);
    EXPECT_TRUE(await(controller->syncRecipientKeys(publisher, key)));
    EXPECT_EQ(paths().mid(3), (QStringList{kGetRecipients, kPutKeys}));

    // A new key is due at once; an attempted, undelivered one is paced with the time left.
    const CodexSpeechContentKey other{QByteArray(32, 'o')};
    server.setHandler([](const auto&) { return ScriptedReply::json(500, "{}"); });
    // No time has passed since the last sync, yet the request goes out because the key is new. The
    // read fails, so this is the sixth request and no delivery follows.
    EXPECT_FALSE(await(controller->syncRecipientKeys(publisher, other)));
    EXPECT_EQ(server.requestCount(), 6);
    advance(4);
    const auto paced = await(controller->syncRecipientKeys(publisher, other));
    ASSERT_FALSE(paced);
    // Attempts are 15 seconds apart and 4 have passed, which leaves 11.
    EXPECT_EQ(std::get<BridgeError>(std::get<BridgeFailure>(paced.error())), BridgeError::rateLimited(11));
    EXPECT_EQ(server.requestCount(), 6);
}

TEST_F(SpeechUploadTest, ARateLimitHoldsEverySyncBack)
{
    enable();
    const BridgePublisher publisher = *controller->publisher();
    const CodexSpeechContentKey other{QByteArray(32, 'o')};
    server.enqueue(ScriptedReply::json(429, "{}").withHeader("Retry-After", "300"));
    // Takes a key that has not been delivered, since the delivered one would succeed without
    // reaching the queued 429.
    const auto limited = await(controller->syncRecipientKeys(publisher, other));
    ASSERT_FALSE(limited);
    // Nothing has advanced the clock so far, so the 300 seconds of Retry-After are also the point
    // in time.
    EXPECT_EQ(controller->recipientSyncPolicy().retryNotBefore, 300);
    advance(200);
    // The delivered key still succeeds at once, the other is paced; nothing is sent.
    EXPECT_TRUE(await(controller->syncRecipientKeys(publisher, *controller->contentKey())));
    const auto paced = await(controller->syncRecipientKeys(publisher, other));
    // 200 of the 300 seconds have passed, which leaves 100.
    EXPECT_EQ(std::get<BridgeError>(std::get<BridgeFailure>(paced.error())), BridgeError::rateLimited(100));
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(SpeechUploadTest, StreamedListsAreUsedAsTheyAreAndOneBadRecipientBlocksEveryone)
{
    await(controller->configure(endpoint, kCredential));
    // Given before uploads are turned on, so the sync uses this list instead of reading one. With
    // nobody in it there is no key to deliver either, and turning uploads on needs no request.
    await(controller->applyStreamedRecipients({}));
    EXPECT_TRUE(await(controller->setUploadsEnabled(true, clock.nowEpochSeconds())));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(controller->recipientSyncPolicy().deliveredRecipients, QList<CodexSpeechRecipient>());

    // A changed list is synced at once, sorted by device id.
    server.enqueue(ScriptedReply::ok());
    await(controller->applyStreamedRecipients({alice, bob}));
    ASSERT_EQ(paths(), QStringList{kPutKeys});
    EXPECT_EQ(controller->streamedRecipients(), (QList<CodexSpeechRecipient>{bob, alice}));

    CodexSpeechRecipient broken = alice;
    // The id no longer matches Alice's key, which makes her entry invalid. Bob's is in order, but
    // he gets nothing either.
    broken.keyID = QString(64, u'0');
    await(controller->applyStreamedRecipients({bob, broken}));
    EXPECT_EQ(server.requestCount(), 1);
    // Called directly because the streamed update above hands back no error to check. The new key
    // makes sure that a sync is due.
    const auto blocked = await(controller->syncRecipientKeys(*controller->publisher(), CodexSpeechContentKey{QByteArray(32, 'n')}));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(std::get<CodexSpeechKeyError>(blocked.error()).kind, CodexSpeechKeyError::Kind::invalidRecipient);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(SpeechUploadTest, ConcurrentCallersShareOneSyncAndACancelledOneWritesNothing)
{
    await(controller->configure(endpoint, kCredential));
    const BridgePublisher publisher = *controller->publisher();
    const CodexSpeechContentKey key{QByteArray(32, 'k')};
    ScriptedReply held = ScriptedReply::json(200, recipientsJson({alice}));
    // The server keeps this answer back until releaseHeld(), so the first sync is surely still
    // running when the second caller arrives.
    held.held = true;
    server.enqueue(held);
    server.enqueue(ScriptedReply::ok());
    Running<CodexSpeechSyncResult> first, second;
    first.start(controller->syncRecipientKeys(publisher, key));
    second.start(controller->syncRecipientKeys(publisher, key));
    // The first request must have arrived before the held answer is released.
    ASSERT_TRUE(server.waitForRequests(1));
    server.releaseHeld();
    EXPECT_TRUE(first.wait());
    EXPECT_TRUE(second.wait());
    // Two callers, but one read and one delivery; both get the result of the same sync.
    EXPECT_EQ(paths(), (QStringList{kGetRecipients, kPutKeys}));

    // The body now names Bob, so the policy would change visibly if the cancelled sync still wrote
    // its result. The reply stays marked as held.
    held.body = recipientsJson({bob});
    server.enqueue(held);
    const CodexSpeechContentKey next{QByteArray(32, 'n')};
    Running<CodexSpeechSyncResult> cancelledSync;
    cancelledSync.start(controller->syncRecipientKeys(publisher, next));
    ASSERT_TRUE(server.waitForRequests(3));
    // Copied while the read is still unanswered, to compare with the policy after the cancelled
    // sync has ended.
    const auto policyBefore = controller->recipientSyncPolicy();
    controller->cancelPendingWork();
    EXPECT_FALSE(controller->hasRecipientSyncTask());
    // The answer arrives only after the cancelling, which is the case to test: a good reply must
    // no longer change the policy or lead to a delivery.
    server.releaseHeld();
    const auto outcome = cancelledSync.wait();
    ASSERT_FALSE(outcome);
    // Cancelled with an access held: the access counts as suspended.
    EXPECT_EQ(std::get<BridgeFailure>(outcome.error()), BridgeFailure(VelmoraRelayAuthorizationError::suspended()));
    EXPECT_EQ(controller->recipientSyncPolicy(), policyBefore);
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(SpeechUploadTest, TheDocumentOfAThreadIsMadeFromItsLatestFinalResponse)
{
    CodexRuntimeThread thread;
    thread.id = QStringLiteral("t1");
    thread.title = QStringLiteral("Fix the parser");
    thread.statusType = QStringLiteral("notLoaded");
    thread.updatedAtEpochSeconds = 100;
    thread.latestFinalResponse = CodexFinalResponse{QStringLiteral("r1"), QStringLiteral("The parser is fixed."), 99};
    // The controller has not been bound to an endpoint here, so making a document needs neither a
    // binding nor a consent.
    const auto document = controller->speechDocument(thread);
    ASSERT_TRUE(document);
    EXPECT_EQ(*document, *makeSpeechDocument(thread.id, thread.title, thread.latestFinalResponse));
    EXPECT_EQ(document->threadID, "t1");
    EXPECT_EQ(document->responseID, "r1");
    // Taken from the reply, not from the thread, which was updated at 100.
    EXPECT_EQ(document->completedAtEpochSeconds, 99);

    // No reply, or one with nothing to say, makes no document.
    thread.latestFinalResponse.reset();
    EXPECT_FALSE(controller->speechDocument(thread));
    thread.latestFinalResponse = CodexFinalResponse{QStringLiteral("r2"), QStringLiteral("   "), 99};
    EXPECT_FALSE(controller->speechDocument(thread));
}
