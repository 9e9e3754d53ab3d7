// The bridge publisher against the loopback HTTPS server standing in for the bridge: the session,
// status publication with its body, pacing and reply rules, delivery work, speech and the other
// publisher requests. The publication recovery and pacer are stand-ins with the recovery's
// contract (sequence stamping, fencing, receipts), so these tests pin what the publisher sends and
// how it reads the answers.
#include "VelmoraRelay/relay/bridge_publisher.h"

#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include "relay_fixtures.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QSslConfiguration>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>

namespace velmora {
// The speech library's plaintext document; the publisher only hands it to the sealing.
struct CodexSpeechDocument {
    // The sealing below copies this into the envelope, which is how a test can read back which
    // document was sealed.
    QString threadID;
};
} // namespace velmora

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using BridgeRecovery = BridgePublicationRecovery;

namespace {

// Grants each turn at once and records the calls, so tests run without sleeping and can still
// check which requests were paced.
class FakePacer : public BridgePublicationPacing {
public:
    // One entry per wait, in call order. Two paced requests of one scope leave the same key twice,
    // so the length counts as much as the content.
    QStringList waits;
    // Lane key and seconds of each deferral. It stays empty when a reply must leave the lane
    // alone.
    std::vector<std::pair<QString, double>> deferred;
    QCoro::Task<Expected<double, RelayTransportError>> waitForTurn(QString key, std::shared_ptr<RelayCancellation>) override
    {
        waits.append(key);
        co_return 0.0;
    }
    void deferLane(const QString& key, double seconds) override { deferred.emplace_back(key, seconds); }
};

// Keeps one session per scope, stamps bodies like the recovery (version, epoch, sequence, sorted
// keys), accepts a receipt of the latest sequence as current and fences on request.
class FakeRecovery : public BridgeRecovery {
public:
    // Empty until a bootstrap succeeds, and emptied again by a fence. Since it lives here and not
    // in the publisher, several publishers sharing one recovery also share the session.
    std::optional<Session> session_;
    // The last number stamped. It is raised before use, so the first body carries 1, and neither a
    // failed request nor a fence sets it back.
    std::int64_t sequence = 0;
    // Set by a fence and cleared nowhere in this class, so one fence ends the recovery for the
    // rest of a test.
    bool fenced = false;
    // A test sets this to false to have a valid receipt treated as out of date.
    bool acceptsAsCurrent = true;
    // Counts bootstrap attempts, including those that fail, because it is raised before the
    // request is awaited.
    int opened = 0;
    // Kept so a test can tell that the fence was asked for and for which scope.
    std::optional<VelmoraRelayScope> fencedScope;
    // The fence of the newest current receipt; each further one replaces it.
    std::optional<AcceptedFence> accepted;

    // The gate that the other methods pass through before they open, fetch or hand out anything.
    // Lost access is checked before the fence, so a recovery that is both reports the
    // authorization error.
    Expected<void, Failure> bind(const Access& access) override
    {
        if (!access.isCurrent())
            return unexpected(Failure(VelmoraRelayAuthorizationError::suspended()));
        // The publisher is expected to turn this into publisherReplaced, as the test of a changed
        // epoch checks.
        if (fenced)
            return unexpected(Failure(VelmoraPublicationRecoveryError::epochChanged));
        return {};
    }
    // Opens a session at most once while it succeeds: the first call runs the bootstrap and stores
    // its result, and later calls get the stored one without a request.
    QCoro::Task<Expected<Session, Failure>> session(Access access, Bootstrap bootstrap) override
    {
        if (auto bound = bind(access); !bound)
            co_return unexpected(bound.error());
        if (session_)
            co_return *session_;
        // This must stand before the next statement, because the local variable declared there
        // hides the counter of the same name.
        ++opened;
        auto opened = co_await bootstrap(nullptr);
        if (!opened)
            co_return unexpected(opened.error());
        // Stored only after success, so a failed bootstrap leaves no session and the next call
        // tries again.
        session_ = *opened;
        co_return *opened;
    }
    // Turns a status body into the one that is sent by adding version, epoch and sequence. A
    // session has to be open first, since the epoch comes from it; without one the call fails and
    // no number is used up.
    Expected<Prepared, Failure> prepare(RelayRequest request, const QByteArray& body, const Access&, Replay, Reconcile) override
    {
        if (!session_)
            return unexpected(Failure(VelmoraPublicationRecoveryError::invalidReceipt));
        // The body has to be a JSON object, because the stamps are added as members of it.
        boost::json::object object = json::parse(body)->as_object();
        object["version"] = 2;
        object["publisherEpoch"] = session_->publisherEpoch;
        // With a fresh recovery the first publication gets 1 and the next 2, whether or not the
        // first was accepted.
        object["sequence"] = ++sequence;
        json::WriteOptions sorted;
        // The stamped members are appended at the end of the object, so the whole body is sorted
        // again when it is written.
        sorted.sortedKeys = true;
        request.body = *json::write(object, sorted);
        return Prepared{request, session_->publisherEpoch, sequence, false};
    }
    // Checks a receipt against what was really sent, then reports whether it is current. After two
    // publications in epoch 7, sequences 1 and 2 pass, while 0, 3, another epoch or a receipt
    // without work fail as invalid.
    QCoro::Task<Expected<bool, Failure>> accept(Receipt receipt, Access) override
    {
        if (!session_ || receipt.epoch != session_->publisherEpoch || receipt.sequence < 1 || receipt.sequence > sequence
            || !receipt.work)
            co_return unexpected(Failure(VelmoraPublicationRecoveryError::invalidReceipt));
        // A new UUID for each accepted receipt keeps two fences apart even when epoch and sequence
        // are equal; isCurrent compares nothing else.
        if (acceptsAsCurrent)
            accepted = AcceptedFence{{}, receipt.epoch, receipt.sequence, QUuid::createUuid(), nullptr};
        co_return acceptsAsCurrent;
    }
    // Ignores the epoch and sequence asked for and returns the newest fence, or nothing if no
    // receipt was taken as current yet.
    Expected<std::optional<AcceptedFence>, Failure> acceptedFence(std::int64_t, std::int64_t, const Access& access) override
    {
        if (auto bound = bind(access); !bound)
            return unexpected(bound.error());
        return accepted;
    }
    // A fence stops being current as soon as another receipt is accepted, since that one brings
    // its own identity.
    Expected<bool, Failure> isCurrent(const AcceptedFence& fence, const Access&) override
    {
        return accepted && accepted->requestIdentity == fence.requestIdentity;
    }
    // Drops the session and blocks bind. The accepted fence stays stored, but acceptedFence no
    // longer hands it out because bind fails first.
    void fence(const VelmoraRelayScope& scope) override
    {
        fenced = true;
        fencedScope = scope;
        session_.reset();
    }
    // The handlers are not kept, so nothing is called back later; the result depends on access and
    // fence alone.
    QCoro::Task<Expected<void, Failure>> attach(Access access, WorkHandler, ExhaustedHandler) override
    {
        co_return bind(access);
    }
    Expected<void, Failure> resume(const Access& access) override { return bind(access); }
    // Opens a missing session, else fetches the delivery work and keeps it.
    QCoro::Task<Expected<void, Failure>> reconcile(Access access, Bootstrap bootstrap, Reconcile fetch) override
    {
        if (auto bound = bind(access); !bound)
            co_return unexpected(bound.error());
        // Opening the session is the whole step in this case: the fetch is not run, and work is
        // read only by a later call that finds the session open.
        if (!session_) {
            auto opening = session(access, std::move(bootstrap));
            auto opened = co_await std::move(opening);
            if (!opened)
                co_return unexpected(opened.error());
            // Bound again after the wait, because access can be lost or the recovery fenced while
            // the request is under way.
            co_return bind(access);
        }
        auto fetching = fetch(nullptr);
        auto fetched = co_await std::move(fetching);
        if (!fetched)
            co_return unexpected(fetched.error());
        // Reached only when the fetch succeeded, so a failed fetch leaves the work of an earlier
        // call in place.
        reconciledWork = *fetched;
        co_return bind(access);
    }
    std::optional<VelmoraSyncWork> reconciledWork;
};

// Leaves the envelope readable, so a test can check the thread and the times the publisher passed
// in.
class FakeSealing : public CodexSpeechSealing {
public:
    bool isTrustedEndpoint(const QUrl& url) const override
    {
        return url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
            && !url.hasFragment();
    }
    // Does no encryption: the payload is a fixed word. Expiry is creation time plus the lifetime
    // passed in, so a test can work the publisher's chosen lifetime out of the two times.
    Expected<CodexEncryptedSpeechEnvelope, QString> seal(const CodexSpeechDocument& document, const QByteArray& key,
                                                         std::int64_t created, std::int64_t ttl) const override
    {
        CodexEncryptedSpeechEnvelope envelope;
        // The key bytes as hex text, so the two bytes 1 and 2 give "0102".
        envelope.keyID = QString::fromLatin1(key.toHex());
        envelope.threadID = document.threadID;
        envelope.responseID = QStringLiteral("r1");
        envelope.encryptedPayload = QStringLiteral("sealed");
        envelope.createdAtEpochSeconds = created;
        envelope.expiresAtEpochSeconds = created + ttl;
        return envelope;
    }
};

// Epoch 7 here has to match the epoch in the accepted replies, or the recovery rejects their
// receipts.
const QByteArray kSessionReply = R"({"publisherEpoch":7,"recoveryCapability":"immutable-replay-v1"})";
// A reply without delivery problems: one registered, one delivered, no failures. The work member
// is needed too, because the recovery refuses a receipt that lacks it.
const QByteArray kAccepted = R"({"publisherEpoch":7,"acceptedSequence":1,"registered":1,"delivered":1,"failures":[],)"
                             R"("work":{"workRevision":3,"pendingDeliveryCount":0,"failedDeliveryCount":0},"stateDigest":"sd","creditDigest":"cd"})";

// Returns a copy, so it may outlive the request. The body has to be a JSON object.
boost::json::object publisherBodyOf(const RecordedRequest& request) { return json::parse(request.body)->as_object(); }

// A state without tasks whose two times differ, 500 for the state and 100 for its usage, so a body
// that mixed them up would show.
VelmoraContentState usageState()
{
    CodexUsageSnapshot usage;
    usage.generatedAtEpochSeconds = 100;
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = 500;
    details.usage = usage;
    return VelmoraContentState({}, {}, details);
}

// Gives each test its own server, authority, recovery and pacer. Publishers made within one test
// share them, so a second publisher goes on with the session, the sequence and any fence of the
// first.
class BridgePublisherTest : public ::testing::Test {
protected:
    // The order matters: the endpoint is known only once the server listens, and the authority is
    // authorized for that endpoint.
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a server that cannot
        // listen is reported once, here.
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        endpoint = server.baseUrl().toString();
        // The scope is filled in here as well; tests need it for the expected lane key and
        // publisher instance.
        authority = authorizedAuthority(endpoint, &scope);
        services.recovery = recovery;
        services.pacer = pacer;
        services.speech = std::make_shared<FakeSealing>();
        // A plain pointer to the fixture's clock. The clock is declared before the services, so it
        // is destroyed after them.
        services.clock = &clock;
        services.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
    }
    // An empty address means the loopback server. The result is unwrapped here, so tests that
    // expect an address to be refused call make themselves.
    BridgePublisher publisher(const QString& url = {})
    {
        auto made = BridgePublisher::make(url.isEmpty() ? endpoint : url, kCredential, *authority, services);
        EXPECT_TRUE(made.has_value());
        return *made;
    }
    // Publishes without a credit digest and without force, so any credits given here go out as the
    // full snapshot.
    BridgePublisher::Result<BridgePublisher::StatusPublication> publish(const BridgePublisher& p,
                                                                       std::optional<QString> digest = std::nullopt,
                                                                       std::optional<CodexResetCreditsSnapshot> credits = std::nullopt)
    {
        return await(p.publishStatus(usageState(), digest, credits, std::nullopt, false));
    }
    // Gives null if the failure holds another type. The pointer leads into the failure passed in,
    // so the result it came from has to stay alive while it is used.
    template <class T>
    static const T* failure(const BridgeFailure& f)
    {
        return std::get_if<T>(&f);
    }

    LoopbackHttpsServer server;
    QString endpoint;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    // Kept under its concrete type so tests can set its flags and read its counters, while the
    // services hold the same object through the base type.
    std::shared_ptr<FakeRecovery> recovery = std::make_shared<FakeRecovery>();
    std::shared_ptr<FakePacer> pacer = std::make_shared<FakePacer>();
    ManualClock clock;
    BridgePublisher::Services services;
};

} // namespace

TEST_F(BridgePublisherTest, PublishesTheStatusPacedAfterOpeningTheSession)
{
    // Replies are used up in the order they are queued, so the session answer has to come before
    // the status answer.
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    server.enqueue(ScriptedReply::json(200, kAccepted));
    const BridgePublisher p = publisher();
    std::ostringstream printed;
    // Streaming a publisher must not reveal its credential, for instance when it ends up in a log
    // or a failed assertion.
    printed << p;
    EXPECT_EQ(printed.str(), "BridgePublisher(<redacted credential>)");

    auto result = publish(p);
    ASSERT_TRUE(result.has_value()) << localizedDescription(result.error()).toStdString();
    // True because the recovery accepted the receipt: epoch 7 and sequence 1 match what was
    // stamped.
    EXPECT_TRUE(result->isCurrentReceipt);
    EXPECT_EQ(result->stateDigest, QStringLiteral("sd"));
    EXPECT_EQ(result->creditDigest, QStringLiteral("cd"));
    EXPECT_EQ(result->deliveryError, std::nullopt);
    ASSERT_TRUE(result->work.has_value());
    EXPECT_EQ(result->work->workRevision, 3);
    EXPECT_TRUE(result->receiptFence.has_value());

    // Exactly one request for the session and one for the status, with nothing repeated or sent on
    // the side.
    ASSERT_EQ(server.requestCount(), 2);
    const RecordedRequest& session = server.requests()[0];
    EXPECT_EQ(session.method, "POST");
    EXPECT_EQ(session.path, "/v2/publication-session");
    // Compared byte for byte, so member order and the uppercase form of the authorization's UUID
    // are fixed as well.
    EXPECT_EQ(session.body, QByteArray(R"({"publisherInstanceID":")") + uppercaseUuidText(scope.authorizationID).toLatin1()
                                + R"(","recoveryCapability":"immutable-replay-v1"})");
    const RecordedRequest& status = server.requests()[1];
    EXPECT_EQ(status.method, "POST");
    EXPECT_EQ(status.path, "/v2/status");
    // The credential travels in the header of both requests, the session request included.
    for (const RecordedRequest& r : server.requests()) {
        EXPECT_EQ(r.header("authorization"), "DeviceAccess " + kCredential.toLatin1());
        EXPECT_EQ(r.header("content-type"), "application/json");
        EXPECT_FALSE(r.hasHeader("x-firebase-appcheck"));
    }
    const boost::json::object body = publisherBodyOf(status);
    // Version, epoch and sequence were stamped by the recovery; the members checked after them
    // come from the publisher's own body.
    EXPECT_EQ(body.at("version"), 2);
    EXPECT_EQ(body.at("publisherEpoch"), 7);
    EXPECT_EQ(body.at("sequence"), 1);
    EXPECT_EQ(body.at("generatedAtEpochSeconds"), 500);
    EXPECT_TRUE(body.contains("state"));
    // The observation has the usage's time of 100, not the state's 500.
    EXPECT_EQ(body.at("observations"), *json::parse(R"({"usage.generatedAtEpochSeconds":100})"));
    // Only the status request waited for the scope's lane.
    EXPECT_EQ(pacer->waits, QStringList{scope.storageIdentifier()});
}

// Calls the static body builder directly, so no server, session request or stamping is involved.
TEST(BridgeStatusBody, CarriesDigestsObservationsDestinationsAndCredits)
{
    BridgeRecovery::Session session;
    CodexResetCreditsSnapshot credits;
    credits.generatedAtEpochSeconds = 321;
    // Takes the session by reference, so changing its destination version below affects the calls
    // that follow.
    const auto body = [&](std::optional<QString> digest, std::optional<CodexResetCreditsSnapshot> c,
                          std::optional<QString> creditDigest, bool force) {
        auto bytes = BridgePublisher::statusBody(usageState(), digest, c, creditDigest, force, session);
        EXPECT_TRUE(bytes.has_value());
        return json::parse(*bytes)->as_object();
    };

    // Force is requested here, yet forceDelivery must be missing: it is written only together with
    // destination version 1.
    const auto digestOnly = body(QStringLiteral("abc"), std::nullopt, std::nullopt, true);
    EXPECT_EQ(digestOnly.at("stateDigest"), "abc");
    EXPECT_FALSE(digestOnly.contains("state"));
    EXPECT_EQ(digestOnly.at("observations").as_object().at("usage.generatedAtEpochSeconds"), 100);
    EXPECT_FALSE(digestOnly.contains("destinationSemanticsVersion"));
    EXPECT_FALSE(digestOnly.contains("forceDelivery"));
    EXPECT_FALSE(digestOnly.contains("resetCredits"));
    EXPECT_FALSE(digestOnly.contains("resetCreditObservation"));

    // Only the exact version 1 is written; a higher number is left out instead of being passed on.
    session.destinationSemanticsVersion = 2;
    EXPECT_FALSE(body(std::nullopt, std::nullopt, std::nullopt, true).contains("destinationSemanticsVersion"));
    session.destinationSemanticsVersion = 1;
    // Credits without a digest go out as the whole snapshot.
    const auto destined = body(std::nullopt, credits, std::nullopt, true);
    EXPECT_EQ(destined.at("destinationSemanticsVersion"), 1);
    EXPECT_EQ(destined.at("forceDelivery"), true);
    EXPECT_EQ(destined.at("resetCredits"), json::encodeValue(credits));
    EXPECT_FALSE(body(std::nullopt, std::nullopt, std::nullopt, false).contains("forceDelivery"));

    // With a credit digest the snapshot shrinks to that digest and its time, 321, and the two
    // forms exclude each other.
    const auto observed = body(std::nullopt, credits, QStringLiteral("cd"), false);
    EXPECT_EQ(observed.at("resetCreditObservation"), *json::parse(R"({"digest":"cd","observedAtEpochSeconds":321})"));
    EXPECT_FALSE(observed.contains("resetCredits"));

    // Written with sorted keys.
    auto bytes = BridgePublisher::statusBody(usageState(), QStringLiteral("abc"), std::nullopt, std::nullopt, false, session);
    // The session still has version 1, so in alphabetical order its member comes first, before the
    // time and the observations.
    EXPECT_TRUE(bytes->startsWith(R"({"destinationSemanticsVersion":1,"generatedAtEpochSeconds":500,"observations":)"))
        << bytes->constData();
}

// The usage state with Claude usage generated at 200 and Grok usage at 300, each with `message`.
VelmoraContentState stateWithProviderUsage(const std::optional<QString>& message)
{
    VelmoraContentState state = usageState();
    QMap<QString, CodexUsageSnapshot> byProvider;
    // Each provider gets its own time, so an observation filed under the wrong provider would be
    // noticed.
    for (const auto& [provider, generatedAt] : {std::pair{"claude", 200}, std::pair{"grok", 300}}) {
        CodexUsageSnapshot usage;
        usage.generatedAtEpochSeconds = generatedAt;
        // Without a message the member stays unset, which keeps the encoded usage at its plainest.
        usage.message = message;
        byProvider.insert(QString::fromLatin1(provider), usage);
    }
    state.usageByProvider = byProvider;
    return state;
}

// The status body as a tree of its own written with sorted keys: the bytes the body must keep.
// (The observations come from `body`; their values are checked by the test below.)
QByteArray treeStatusBody(const QByteArray& body, const VelmoraContentState& state, const std::optional<QString>& stateDigest,
                          const std::optional<CodexResetCreditsSnapshot>& resetCredits,
                          const std::optional<QString>& creditDigest, bool forceDelivery, const BridgeRecovery::Session& session)
{
    const boost::json::value encoded = state.encoded().value();
    // Taken from the body under test, so this comparison covers the place and form of the
    // observations but proves nothing about their values.
    const boost::json::value observations = json::parse(body)->as_object().at("observations");
    boost::json::object object;
    object["generatedAtEpochSeconds"] = state.generatedAtEpochSeconds;
    // A digest replaces the state; the body never holds both.
    if (stateDigest)
        object["stateDigest"] = stateDigest->toStdString();
    else
        object["state"] = encoded;
    object["observations"] = observations;
    // Force is nested under version 1, so with versions 0 and 2 it changes nothing.
    if (session.destinationSemanticsVersion == 1) {
        object["destinationSemanticsVersion"] = 1;
        if (forceDelivery)
            object["forceDelivery"] = true;
    }
    // Both branches need credits, so a credit digest given alone adds no member.
    if (resetCredits && creditDigest)
        object["resetCreditObservation"] = {{"digest", creditDigest->toStdString()},
                                            {"observedAtEpochSeconds", resetCredits->generatedAtEpochSeconds}};
    else if (resetCredits)
        object["resetCredits"] = json::encodeValue(*resetCredits);
    // Sorting happens on writing, so the order of the assignments above has no effect on the
    // bytes.
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    return json::write(object, sorted).value();
}

// Two states, two digest forms, two credit forms, two credit digests, three versions and two force
// values make 96 bodies, each compared byte for byte.
TEST(BridgeStatusBody, WritesTheBytesOfTheSortedBodyTreeInEveryForm)
{
    // Quotes have to be escaped in the written text, while the slash and the non-ASCII letters
    // test that nothing else is touched.
    const VelmoraContentState state = stateWithProviderUsage(QStringLiteral("Pro \"team\" ü/€"));
    CodexResetCreditsSnapshot credits;
    credits.generatedAtEpochSeconds = 321;
    credits.message = QStringLiteral("Waiting\nfor \"the\" relay");

    const std::optional<QString> digests[] = {std::nullopt, QStringLiteral("abc")};
    const std::optional<CodexResetCreditsSnapshot> creditForms[] = {std::nullopt, credits};
    const std::optional<QString> creditDigests[] = {std::nullopt, QStringLiteral("cd")};
    for (const VelmoraContentState& published : {usageState(), state})
        for (const auto& digest : digests)
            for (const auto& resetCredits : creditForms)
                for (const auto& creditDigest : creditDigests)
                    for (int version : {0, 1, 2})
                        for (bool force : {false, true}) {
                            // Epoch 7 with the two optional fields empty; just the version varies,
                            // and only 1 of the three values adds members.
                            BridgeRecovery::Session session{7, std::nullopt, std::nullopt, version};
                            const auto body = BridgePublisher::statusBody(published, digest, resetCredits, creditDigest,
                                                                          force, session);
                            ASSERT_TRUE(body.has_value());
                            // All combinations share this one assertion, so the message has to say
                            // which of them failed.
                            EXPECT_EQ(*body, treeStatusBody(*body, published, digest, resetCredits, creditDigest, force, session))
                                << "digest " << digest.has_value() << ", credits " << resetCredits.has_value()
                                << ", credit digest " << creditDigest.has_value() << ", version " << version
                                << ", force " << force;
                        }
}

// Tasks and usage whose texts need escapes or are not ASCII, and usage keyed by such texts.
VelmoraContentState pinnedPublishedState()
{
    // The two tasks differ in id, title and provider and share their times, so the pinned text
    // tests escaping and member order with few numbers to follow.
    QList<CodexTaskSnapshot> tasks;
    for (const auto& [id, title, provider] :
         {std::tuple{"t\"1", "tab\there \"quoted\" / back\\slash \x01", AgentProvider::codex},
          std::tuple{"t2", "r\u00e9sum\u00e9 \u4e2d\u6587 \U0001F600", AgentProvider::claude}}) {
        CodexTaskSnapshot task;
        // The literals are read as UTF-8, which keeps the accented, Chinese and emoji characters
        // whole.
        task.id = QString::fromUtf8(id);
        task.title = QString::fromUtf8(title);
        task.phase = CodexTaskPhase::thinking;
        task.updatedAtEpochSeconds = 2'000;
        task.startedAtEpochSeconds = 1'900;
        task.provider = provider;
        // Observed at 1000 and fresh until 1060. The pinned text has this inside the state but not
        // among the observations, which are collected from usage alone.
        task.observation = AgentTaskObservation{1'000, 1'060};
        tasks.append(task);
    }
    CodexUsageSnapshot usage;
    usage.generatedAtEpochSeconds = 100;
    usage.message = QStringLiteral("Pro \"team\" \u00fc/\u20ac");
    // A quarter used and half elapsed, over 10080 minutes, which is seven days of 1440 minutes.
    usage.windows = {CodexUsageWindow{CodexUsageHorizon::week, 0.25, 0.5, 1'700'600'000, 10'080}};
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = 500;
    details.usage = usage;
    // Differs from the first usage in its time alone, 300 against 100, which tells the two
    // providers apart in the pinned text.
    CodexUsageSnapshot odd = usage;
    odd.generatedAtEpochSeconds = 300;
    // The second key holds a quote, a backslash, a slash, a non-ASCII letter and a control
    // character. It is written twice, as a member of the state and inside an observation path, and
    // both need the same escapes.
    details.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), usage},
                                                                {QStringLiteral("we\"ird\\key/\u00fc\x01"), odd}};
    // Both list arguments get the same tasks, and the pinned text has them once, under tasks.
    return VelmoraContentState(tasks, tasks, details);
}

// The tree comparison above writes its expected bytes with the same JSON writer, so a change in
// the writer would alter both sides alike. Text spelled out by hand catches that.
TEST(BridgeStatusBody, KeepsThePinnedBytesOfARichState)
{
    // Bytes the relay receives: a change in the body's writing that alters them shows here.
    CodexResetCreditsSnapshot credits;
    credits.generatedAtEpochSeconds = 321;
    credits.source = QStringLiteral("Codex");
    credits.message = QStringLiteral("Waiting\nfor \"the\" relay \u00e9");
    // The digests choose between full and short members and the version decides on the destination
    // members; credits and force are the same for each case.
    struct Case {
        const char* name;
        std::optional<QString> digest;
        std::optional<QString> creditDigest;
        int version;
        const char* expected;
    };
    const Case cases[] = {
        {"full state with credits", std::nullopt, std::nullopt, 1,
         R"json({"destinationSemanticsVersion":1,"forceDelivery":true,"generatedAtEpochSeconds":500,"observations":{"usage.generatedAtEpochSeconds":100,)json"
         R"json("usageByProvider.claude.generatedAtEpochSeconds":100,"usageByProvider.we\"ird\\key/ü\u0001.generatedAtEpochSeconds":300},)json"
         R"json("resetCredits":{"availability":"unavailable","generatedAtEpochSeconds":321,"message":"Waiting\nfor \"the\" relay é",)json"
         R"json("source":"Codex"},"state":{"generatedAtEpochSeconds":500,"tasks":[{"id":"t\"1","isCompletionRead":false,)json"
         R"json("observation":{"freshUntilEpochSeconds":1060,"observedAtEpochSeconds":1000},"phase":"thinking",)json"
         R"json("provider":"codex","startedAtEpochSeconds":1900,"title":"tab\there \"quoted\" / back\\slash \u0001",)json"
         R"json("updatedAtEpochSeconds":2000},{"id":"t2","isCompletionRead":false,"observation":{"freshUntilEpochSeconds":1060,)json"
         R"json("observedAtEpochSeconds":1000},"phase":"thinking","provider":"claude","startedAtEpochSeconds":1900,)json"
         R"json("title":"résumé 中文 😀","updatedAtEpochSeconds":2000}],"usage":{"allowanceWindows":[],"availability":"current",)json"
         R"json("billingDays":[],"generatedAtEpochSeconds":100,"isSample":false,"message":"Pro \"team\" ü/€",)json"
         R"json("quotaWindows":[],"rateLimitGroups":[],"windows":[{"durationMinutes":10080,"elapsedFraction":0.5,)json"
         R"json("horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]},"usageByProvider":{"claude":{"allowanceWindows":[],)json"
         R"json("availability":"current","billingDays":[],"generatedAtEpochSeconds":100,"isSample":false,"message":"Pro \"team\" ü/€",)json"
         R"json("quotaWindows":[],"rateLimitGroups":[],"windows":[{"durationMinutes":10080,"elapsedFraction":0.5,)json"
         R"json("horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]},"we\"ird\\key/ü\u0001":{"allowanceWindows":[],)json"
         R"json("availability":"current","billingDays":[],"generatedAtEpochSeconds":300,"isSample":false,"message":"Pro \"team\" ü/€",)json"
         R"json("quotaWindows":[],"rateLimitGroups":[],"windows":[{"durationMinutes":10080,"elapsedFraction":0.5,)json"
         R"json("horizon":"week","resetAtEpochSeconds":1700600000,"usedFraction":0.25}]}}}})json"},
        {"digests", QStringLiteral("abc"), QStringLiteral("cd"), 0,
         R"json({"generatedAtEpochSeconds":500,"observations":{"usage.generatedAtEpochSeconds":100,"usageByProvider.claude.generatedAtEpochSeconds":100,)json"
         R"json("usageByProvider.we\"ird\\key/ü\u0001.generatedAtEpochSeconds":300},"resetCreditObservation":{"digest":"cd",)json"
         R"json("observedAtEpochSeconds":321},"stateDigest":"abc"})json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BridgeRecovery::Session session{7, std::nullopt, std::nullopt, c.version};
        const auto body =
            BridgePublisher::statusBody(pinnedPublishedState(), c.digest, credits, c.creditDigest, true, session);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body->toStdString(), std::string(c.expected));
    }
}

// Every integer observation of `value` at any depth, keyed by its dotted path (array elements by
// their index), spelled out member by member.
void referenceObservations(const boost::json::value& value, const std::string& path, boost::json::object& into)
{
    // Walks depth first and writes into one flat object. A path met twice keeps its first place
    // but takes the later value, which the dotted keys in the next test depend on.
    if (const auto* object = value.if_object()) {
        for (const auto& member : *object) {
            const std::string at = path + "." + std::string(member.key());
            // A double counts when it has no fraction, so 100.0 is taken and 100.5 is not. The
            // finite check is needed because infinity equals its own truncation.
            const bool integer = member.value().is_int64() || member.value().is_uint64()
                                 || (member.value().is_double() && std::isfinite(member.value().as_double())
                                     && std::trunc(member.value().as_double()) == member.value().as_double());
            // A matching name with any other value goes on to the recursion, which adds nothing
            // for a text, a null or a fraction.
            if ((member.key() == "generatedAtEpochSeconds" || member.key() == "observedAtEpochSeconds") && integer)
                into[at] = member.value();
            else
                referenceObservations(member.value(), at, into);
        }
    } else if (const auto* array = value.if_array()) {
        // The index becomes a path step, as the 0 in usage.workValue.publicValues.0.snapshot.
        for (std::size_t i = 0; i < array->size(); ++i)
            referenceObservations((*array)[i], path + "." + std::to_string(i), into);
    }
}

// Compares the publisher's observations with the simple walk above, over plain, sample, escaped,
// nested and ambiguous states.
TEST(BridgeStatusBody, ObservationsAreEveryIntegerObservationOfTheUsageAtAnyDepth)
{
    const std::int64_t now = 1'797'000'000;
    VelmoraContentState sampled = usageState();
    sampled.usage = codex_usage_snapshot::sample(now);
    // Sampled 60 seconds earlier than the main usage, so the two sets of times differ.
    sampled.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), codex_usage_snapshot::sample(now - 60)}};
    // A work value holds observations two and four levels down, one of them inside a list.
    CodexWorkValueSnapshot inner;
    // The four times 400, 420, 450 and the usage's own all differ, so a value taken from the wrong
    // level is noticed.
    inner.generatedAtEpochSeconds = 450;
    CodexWorkValuePublicValue publicValue;
    // The snapshot is held by pointer, because a snapshot holds public values that can hold a
    // snapshot again.
    publicValue.snapshot = std::make_shared<const CodexWorkValueSnapshot>(inner);
    CodexWorkValueSnapshot work;
    work.generatedAtEpochSeconds = 400;
    // The optional baseline has to exist before its time can be set.
    work.retainedBaseline = CodexWorkValueRetainedBaseline{};
    work.retainedBaseline->generatedAtEpochSeconds = 420;
    work.publicValues = QList<CodexWorkValuePublicValue>{publicValue};
    VelmoraContentState nested = stateWithProviderUsage(std::nullopt);
    // The same work value goes under the main usage and under one provider, so the deep paths are
    // tested behind both prefixes.
    nested.usage->workValue = work;
    (*nested.usageByProvider)[QStringLiteral("grok")].workValue = work;
    // Keys holding dots give two observations one path: the later one in the walk counts, and
    // the body names the path once.
    VelmoraContentState dotted = stateWithProviderUsage(std::nullopt);
    // Provider "x" with a work value of 610 and provider "x.workValue" with its own time of 620
    // both give usageByProvider.x.workValue.generatedAtEpochSeconds. The map sorts "x" first, so
    // 620 is met last and wins.
    CodexWorkValueSnapshot dottedWork;
    dottedWork.generatedAtEpochSeconds = 610;
    (*dotted.usageByProvider)[QStringLiteral("x")].workValue = dottedWork;
    (*dotted.usageByProvider)[QStringLiteral("x.workValue")].generatedAtEpochSeconds = 620;
    const VelmoraContentState cases[] = {usageState(), stateWithProviderUsage(QStringLiteral("m")), sampled,
                                         pinnedPublishedState(), nested, dotted};
    for (const VelmoraContentState& state : cases) {
        const auto bytes = BridgePublisher::statusBody(state, std::nullopt, std::nullopt, std::nullopt, false, BridgeRecovery::Session{});
        ASSERT_TRUE(bytes.has_value());
        const boost::json::value encoded = state.encoded().value();
        boost::json::object expected;
        // Only these two members are walked; the state's own time and the times of its tasks are
        // no observations.
        for (const char* member : {"usage", "usageByProvider"}) {
            if (const auto* usage = encoded.as_object().if_contains(member))
                referenceObservations(*usage, member, expected);
        }
        // With duplicates refused, a path written twice fails the parse instead of collapsing into
        // one member before the comparison.
        json::ParseOptions strict;
        strict.refuseDuplicateKeys = true;
        const auto body = json::parse(*bytes, strict);
        ASSERT_TRUE(body.has_value()) << body.error().message.toStdString();
        // Objects compare equal regardless of member order; the order of the bytes is covered by
        // the tests above.
        EXPECT_EQ(body->as_object().at("observations"), boost::json::value(expected));
        // Keeps the comparison from passing merely because both sides are empty.
        EXPECT_FALSE(expected.empty());
    }
    const auto dottedBody = json::parse(*BridgePublisher::statusBody(dotted, std::nullopt, std::nullopt, std::nullopt,
                                                                     false, BridgeRecovery::Session{}));
    EXPECT_EQ(dottedBody->at("observations").at("usageByProvider.x.workValue.generatedAtEpochSeconds"), 620);
    const auto nestedBody = json::parse(*BridgePublisher::statusBody(nested, std::nullopt, std::nullopt, std::nullopt,
                                                                     false, BridgeRecovery::Session{}));
    const boost::json::object& observations = nestedBody->as_object().at("observations").as_object();
    // Spelled out by hand, in case the walk above and the publisher should make the same mistake.
    for (const char* path : {"usage.workValue.generatedAtEpochSeconds",
                             "usage.workValue.retainedBaseline.generatedAtEpochSeconds",
                             "usage.workValue.publicValues.0.snapshot.generatedAtEpochSeconds",
                             "usageByProvider.grok.workValue.publicValues.0.snapshot.generatedAtEpochSeconds"})
        EXPECT_TRUE(observations.contains(path)) << path;
    // 450 belongs to the inner snapshot; 400 or 420 would mean that an outer time was taken.
    EXPECT_EQ(observations.at("usage.workValue.publicValues.0.snapshot.generatedAtEpochSeconds"), 450);
}

TEST(BridgeStatusBody, CarriesTheEncodedStateAndEveryProvidersObservation)
{
    const VelmoraContentState state = stateWithProviderUsage(std::nullopt);

    const auto bytes = BridgePublisher::statusBody(state, std::nullopt, std::nullopt, std::nullopt, false, BridgeRecovery::Session{});
    ASSERT_TRUE(bytes.has_value());
    const auto body = json::parse(*bytes)->as_object();
    EXPECT_EQ(body.at("state"), state.encoded().value());
    // The times 100, 200 and 300 belong to one usage each, so a swap between providers would fail.
    EXPECT_EQ(body.at("observations"), *json::parse(R"({"usage.generatedAtEpochSeconds":100,)"
                                                    R"("usageByProvider.claude.generatedAtEpochSeconds":200,)"
                                                    R"("usageByProvider.grok.generatedAtEpochSeconds":300})"));
}

TEST_F(BridgePublisherTest, RepliesThatAreNotAcceptedBecomeTheirBridgeErrors)
{
    // An empty deferral means that the lane must be left alone, not that the wait is zero.
    struct Case {
        const char* name;
        ScriptedReply reply;
        BridgeError expected;
        std::optional<double> deferred;
    };
    // Without Retry-After the wait is 60 seconds, a value of 0 is raised to 1, and 120 is taken as
    // it is. Only the 429 replies defer the lane. A base mismatch counts as a plain rejection
    // here, since a full state has nothing fuller to fall back on.
    const std::vector<Case> cases = {
        {"429 without Retry-After", ScriptedReply::json(429, "{}"), BridgeError::rateLimited(60), 60},
        {"429 with 0", ScriptedReply::json(429, "{}").withHeader("Retry-After", "0"), BridgeError::rateLimited(1), 1},
        {"429 with 120", ScriptedReply::json(429, "{}").withHeader("Retry-After", "120"), BridgeError::rateLimited(120), 120},
        {"503", ScriptedReply::json(503, "{}"), BridgeError::rejected(503, QStringLiteral("Request rejected")), std::nullopt},
        {"403", ScriptedReply::json(403, "{}"), BridgeError::rejected(403, QStringLiteral("Request rejected")), std::nullopt},
        {"409 stale sequence", ScriptedReply::json(409, R"({"code":"publication_sequence_stale"})"),
         BridgeError::rejected(409, QStringLiteral("Request rejected")), std::nullopt},
        {"409 base mismatch of a full state", ScriptedReply::json(409, R"({"code":"state_base_mismatch"})"),
         BridgeError::rejected(409, QStringLiteral("Request rejected")), std::nullopt},
    };
    // One session answer serves all the cases, because a rejected publication does not close the
    // session.
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    const BridgePublisher p = publisher();
    for (const Case& c : cases) {
        // The pacer is shared by the cases, so an earlier deferral would otherwise be counted
        // again.
        pacer->deferred.clear();
        // One reply per case, queued just before it is needed; a publication that sent a second
        // request would find none waiting.
        server.enqueue(c.reply);
        auto result = publish(p);
        ASSERT_FALSE(result.has_value()) << c.name;
        const BridgeError* error = failure<BridgeError>(result.error());
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name;
        if (c.deferred) {
            ASSERT_EQ(pacer->deferred.size(), 1u) << c.name;
            // The deferred key is the one the publication waited on, so the delay holds back the
            // same scope's next turn.
            EXPECT_EQ(pacer->deferred[0], std::make_pair(scope.storageIdentifier(), *c.deferred)) << c.name;
        } else {
            EXPECT_TRUE(pacer->deferred.empty()) << c.name;
        }
    }
    // Confirms that the session was opened once and then reused throughout.
    EXPECT_EQ(recovery->opened, 1);
}

TEST_F(BridgePublisherTest, AChangedEpochFencesTheRecoveryAndLaterPublicationsAreReplaced)
{
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    // The status 409 alone does not fence; the code in the body does, as the other 409 cases above
    // show.
    server.enqueue(ScriptedReply::json(409, R"({"code":"publisher_epoch_changed"})"));
    const BridgePublisher p = publisher();
    auto first = publish(p);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(*failure<BridgeError>(first.error()), BridgeError::of(BridgeError::Kind::publisherReplaced));
    // The publisher itself has to ask for the fence. From then on the recovery has no session and
    // refuses to bind.
    EXPECT_EQ(recovery->fencedScope, scope);

    // No reply is queued for this call or the next: both must fail at the recovery before anything
    // is sent.
    auto later = publish(p);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(*failure<BridgeError>(later.error()), BridgeError::of(BridgeError::Kind::publisherReplaced));
    auto work = await(p.requestDeliveryWork(true));
    ASSERT_FALSE(work.has_value());
    EXPECT_EQ(*failure<BridgeError>(work.error()), BridgeError::of(BridgeError::Kind::publisherReplaced));
    // The session and the first publication; the two later calls added nothing.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(BridgePublisherTest, ABaseMismatchOfADigestPublicationSendsTheFullStateOnce)
{
    // The second mismatch answers the full state. If the fallback could repeat, a fourth request
    // would follow, and the count below rules that out.
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    server.enqueue(ScriptedReply::json(409, R"({"code":"state_base_mismatch"})"));
    server.enqueue(ScriptedReply::json(409, R"({"code":"state_base_mismatch"})"));
    CodexResetCreditsSnapshot credits;
    credits.generatedAtEpochSeconds = 9;
    auto result = publish(publisher(), QStringLiteral("digest"), credits);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(*failure<BridgeError>(result.error()), BridgeError::rejected(409, QStringLiteral("Request rejected")));
    ASSERT_EQ(server.requestCount(), 3);
    const auto digestBody = publisherBodyOf(server.requests()[1]);
    EXPECT_TRUE(digestBody.contains("stateDigest"));
    EXPECT_FALSE(digestBody.contains("state"));
    // The repeat exchanges the digest for the state but keeps the credits, here in full because
    // publish passes no credit digest.
    const auto repeated = publisherBodyOf(server.requests()[2]);
    EXPECT_FALSE(repeated.contains("stateDigest"));
    EXPECT_TRUE(repeated.contains("state"));
    EXPECT_TRUE(repeated.contains("resetCredits"));
}

TEST_F(BridgePublisherTest, ADroppedConnectionAndARevokingAnswerEndThePublication)
{
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    // A reply that would be accepted but breaks off early, so the failure can only come from the
    // connection.
    ScriptedReply cut = ScriptedReply::json(200, kAccepted);
    cut.cutAfter = 10;
    server.enqueue(cut);
    const BridgePublisher p = publisher();
    auto dropped = publish(p);
    ASSERT_FALSE(dropped.has_value());
    const RelayTransportError* transport = failure<RelayTransportError>(dropped.error());
    ASSERT_NE(transport, nullptr);
    // A cut reply is reported as a lost connection, not as a bad answer, and gets a retry delay of
    // its own.
    EXPECT_EQ(transport->kind, RelayTransportError::Kind::networkConnectionLost);
    EXPECT_EQ(bridgeRetryDelay(dropped.error()), 15);

    // 401: the transport revokes the scope; the publication ends without reading a reply.
    server.enqueue(ScriptedReply::json(401, "{}"));
    auto revoked = publish(p);
    ASSERT_FALSE(revoked.has_value());
    // An authorization failure, not the rejected error that 403 and 503 give.
    EXPECT_NE(failure<VelmoraRelayAuthorizationError>(revoked.error()), nullptr);
    // The authority belongs to the fixture and not to the publisher, so the scope is gone for
    // everything else that uses it.
    EXPECT_FALSE(authority->currentScope().has_value());
}

TEST_F(BridgePublisherTest, DeliveryProblemsComeBackWithTheAcceptedReply)
{
    // Queued once for three publishers, since the session lives in the recovery they share.
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    server.enqueue(ScriptedReply::json(200, R"({"publisherEpoch":7,"acceptedSequence":1,"registered":2,"delivered":1,)"
                                            R"("failures":[{"status":503,"reason":"x"}],"work":{"workRevision":1,"pendingDeliveryCount":0,"failedDeliveryCount":1}})"));
    auto result = publish(publisher());
    ASSERT_TRUE(result.has_value());
    // The call succeeds although a delivery failed, because the status itself was accepted. The
    // text combines one delivered of two registered with the status of the failure.
    EXPECT_EQ(result->deliveryError, BridgeError::deliveryFailed(QStringLiteral("1/2 delivered; HTTP 503")));

    // A receipt the recovery does not take as current: only the work comes back.
    recovery->acceptsAsCurrent = false;
    // The copy is needed because replace changes the array in place. The number becomes 2 to match
    // this second publication.
    server.enqueue(ScriptedReply::json(200, QByteArray(kAccepted).replace(R"("acceptedSequence":1)", R"("acceptedSequence":2)")));
    auto stale = publish(publisher());
    ASSERT_TRUE(stale.has_value());
    // For a receipt that is not current, the digests, the delivery error and the fence are left
    // out, so old values cannot replace newer ones; the work is still worth having.
    EXPECT_FALSE(stale->isCurrentReceipt);
    EXPECT_EQ(stale->stateDigest, std::nullopt);
    EXPECT_EQ(stale->deliveryError, std::nullopt);
    EXPECT_FALSE(stale->receiptFence.has_value());
    EXPECT_TRUE(stale->work.has_value());

    // A reply that does not decode never reaches the recovery.
    server.enqueue(ScriptedReply::json(200, R"({"publisherEpoch":7})"));
    // The reply has the right epoch but nothing else, which counts as a bad server response and
    // not as a bridge rejection.
    auto malformed = publish(publisher());
    ASSERT_FALSE(malformed.has_value());
    EXPECT_EQ(failure<RelayTransportError>(malformed.error())->kind, RelayTransportError::Kind::badServerResponse);
}

TEST(BridgeDeliveryError, FollowsTheCounterRulesInOrder)
{
    using R = BridgePublisher::PublishResponse;
    using F = R::Failure;
    // Starts from one registered and one delivered, which gives no error, so each case states just
    // what it changes.
    const auto reply = [](std::function<void(R&)> change) {
        R r;
        r.registered = 1;
        r.delivered = 1;
        change(r);
        return r;
    };
    // Used with nothing registered: while deliveries are still waiting, that is not yet reported
    // as an error.
    const VelmoraSyncWork pending{1, 2, 0, std::nullopt};
    // Covered and delivered are added up before they are compared. With one widget covered and one
    // delivered, two registered are satisfied and three are not; likewise one activity delivered
    // and one covered satisfy two. A started restart makes up for the one activity that failed
    // with 410, and a replay excuses having none registered.
    const std::vector<std::pair<R, std::optional<BridgeError>>> cases = {
        {reply([](R&) {}), std::nullopt},
        {reply([](R& r) { r.widgetFailures = QList<F>{{503, {}}}; }), BridgeError::deliveryFailed(QStringLiteral("Watch update HTTP 503"))},
        {reply([](R& r) { r.restartAttempted = 2; r.restartStarted = 1; r.restartFailures = QList<F>{}; }),
         BridgeError::deliveryFailed(QStringLiteral("The iPhone did not accept the Live Activity renewal"))},
        {reply([](R& r) { r.restartAttempted = 1; r.restartFailures = QList<F>{{410, {}}}; }),
         BridgeError::deliveryFailed(QStringLiteral("Live Activity renewal HTTP 410"))},
        {reply([](R& r) { r.registered = 0; r.delivered = 0; }), BridgeError::of(BridgeError::Kind::noRegisteredActivities)},
        {reply([](R& r) { r.registered = 0; r.replayed = true; }), std::nullopt},
        {reply([](R& r) { r.registered = 0; r.restartRegistered = 1; }), std::nullopt},
        {reply([](R& r) { r.registered = 0; r.widgetCovered = 1; r.widgetRegistered = 2; r.widgetDelivered = 1; }), std::nullopt},
        {reply([](R& r) { r.registered = 0; r.widgetCovered = 1; r.widgetRegistered = 3; r.widgetDelivered = 1; }),
         BridgeError::of(BridgeError::Kind::noRegisteredActivities)},
        {reply([&](R& r) { r.registered = 0; r.work = pending; }), std::nullopt},
        {reply([](R& r) { r.registered = 2; r.activityCovered = 1; }), std::nullopt},
        {reply([](R& r) { r.registered = 2; r.failures = {{410, {}}}; r.restartStarted = 1; }), std::nullopt},
        {reply([](R& r) { r.registered = 2; r.failures = {{410, {}}}; }), BridgeError::deliveryFailed(QStringLiteral("1/2 delivered; HTTP 410"))},
        {reply([](R& r) { r.registered = 3; }), BridgeError::deliveryFailed(QStringLiteral("1/3 registered activities accepted the update"))},
    };
    // The index counts from 0 and is needed because all cases share this assertion.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(BridgePublisher::deliveryError(cases[i].first), cases[i].second) << "case " << i;
}

TEST_F(BridgePublisherTest, TheSessionIsAskedOnceMoreWithoutTheCapabilityAfterA400)
{
    // A 400 is taken as a bridge that does not know the capability, so the request is sent again
    // without it.
    server.enqueue(ScriptedReply::json(400, "{}"));
    server.enqueue(ScriptedReply::json(200, R"({"publisherEpoch":3})"));
    auto session = await(publisher().openPublicationSession());
    ASSERT_TRUE(session.has_value()) << localizedDescription(session.error()).toStdString() << " after "
                                     << server.requestCount() << " requests";
    EXPECT_EQ(session->publisherEpoch, 3);
    ASSERT_EQ(server.requestCount(), 2);
    // One member is left, the instance ID, so the capability was dropped and nothing was put in
    // its place.
    EXPECT_EQ(publisherBodyOf(server.requests()[1]).size(), 1u);
    EXPECT_TRUE(publisherBodyOf(server.requests()[1]).contains("publisherInstanceID"));

    // The second refusal is final: the total rises from two to four, so there is no third attempt.
    server.enqueue(ScriptedReply::json(400, "{}"));
    server.enqueue(ScriptedReply::json(400, "{}"));
    auto refused = await(publisher().openPublicationSession());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(*failure<BridgeError>(refused.error()), BridgeError::rejected(400, QStringLiteral("Request rejected")));
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(BridgePublisherTest, APublisherWithoutAccessSendsNothing)
{
    // This authority is authorized for another address, so the publisher can be made but has no
    // access to the endpoint.
    auto other = authorizedAuthority(QStringLiteral("https://elsewhere.example"));
    auto made = BridgePublisher::make(endpoint, kCredential, *other, services);
    ASSERT_TRUE(made.has_value());
    EXPECT_FALSE(made->authorization().has_value());
    // Checks the type of the failure alone, since the calls below return different results and
    // share only that.
    const auto suspended = [](const BridgeFailure& f) { return std::holds_alternative<VelmoraRelayAuthorizationError>(f); };
    EXPECT_TRUE(suspended(publish(*made).error()));
    EXPECT_TRUE(suspended(await(made->openPublicationSession()).error()));
    EXPECT_TRUE(suspended(await(made->requestDeliveryWork(false)).error()));
    EXPECT_TRUE(suspended(await(made->speechRecipients()).error()));
    EXPECT_TRUE(suspended(await(made->setThreadSource(CodexThreadSource::pinned)).error()));
    EXPECT_TRUE(suspended(await(made->acknowledgeCompletion(QStringLiteral("t"), 1)).error()));
    EXPECT_TRUE(suspended(made->resumeRecovery().error()));
    // The calls above must fail before the network; the server was listening and would have
    // recorded a request.
    EXPECT_EQ(server.requestCount(), 0);

    // A scheme like ftp already fails in make, whereas the http address below makes a publisher
    // that lacks access.
    EXPECT_FALSE(BridgePublisher::make(QStringLiteral("ftp://bridge.example"), kCredential, *authority, services));
    // An http base gets no Access; its speech response fails on the endpoint first.
    auto plain = BridgePublisher::make(QStringLiteral("http://127.0.0.1:1"), kCredential, *authority, services);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->authorization().has_value());
    // This publisher has no access either, so getting invalidURL instead of the authorization
    // error shows that the endpoint is checked first.
    auto speech = await(plain->putSpeechResponse(CodexSpeechDocument{QStringLiteral("th")}, "k"));
    EXPECT_EQ(*failure<BridgeError>(speech.error()), BridgeError::of(BridgeError::Kind::invalidURL));
    // The recipient list and the wrapped keys carry the credential too: refused the same way.
    auto recipients = await(plain->speechRecipients());
    EXPECT_EQ(*failure<BridgeError>(recipients.error()), BridgeError::of(BridgeError::Kind::invalidURL));
    auto keys = await(plain->putSpeechKeys({}));
    EXPECT_EQ(*failure<BridgeError>(keys.error()), BridgeError::of(BridgeError::Kind::invalidURL));
}

TEST_F(BridgePublisherTest, OtherRequestsCarryTheirBodiesAndOnlyPacedOnesDeferTheLane)
{
    const BridgePublisher p = publisher();
    // Delivery work needs a session, so that reply comes first. The indexes used below follow from
    // it: 0 session, 1 work, 2 and 3 recipients, 4 speech, 5 thread source, 6 acknowledgement.
    server.enqueue(ScriptedReply::json(200, kSessionReply));
    server.enqueue(ScriptedReply::json(200, R"({"work":{"workRevision":5,"pendingDeliveryCount":1,"failedDeliveryCount":0}})"));
    auto work = await(p.requestDeliveryWork(true));
    ASSERT_TRUE(work.has_value());
    EXPECT_EQ((*work)->workRevision, 5);
    // The explicit flag repeats the argument. No sequence is sent, because asking for work
    // publishes nothing.
    EXPECT_EQ(publisherBodyOf(server.requests()[1]), *json::parse(R"({"version":2,"publisherEpoch":7,"explicit":true})"));

    // The caller gets the same rateLimited error as in a paced request, but the lane stays
    // untouched because this request took no turn in it.
    server.enqueue(ScriptedReply::json(429, "{}").withHeader("Retry-After", "120"));
    auto recipients = await(p.speechRecipients());
    EXPECT_EQ(*failure<BridgeError>(recipients.error()), BridgeError::rateLimited(120));
    EXPECT_EQ(server.requests()[2].method, "GET");
    // A GET has no body, so it must not declare a content type.
    EXPECT_FALSE(server.requests()[2].hasHeader("content-type"));
    EXPECT_TRUE(pacer->deferred.empty());

    server.enqueue(ScriptedReply::json(200, R"({"recipients":[{"deviceID":"d","keyID":"k","publicKey":"p"}]})"));
    auto listed = await(p.speechRecipients());
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (QList<CodexSpeechRecipient>{{QStringLiteral("d"), QStringLiteral("k"), QStringLiteral("p")}}));

    server.enqueue(ScriptedReply::ok());
    ASSERT_TRUE(await(p.putSpeechResponse(CodexSpeechDocument{QStringLiteral("th")}, "\x01\x02")).has_value());
    const RecordedRequest& speech = server.requests()[4];
    EXPECT_EQ(speech.method, "PUT");
    EXPECT_EQ(speech.path, "/v1/speech-responses");
    const auto envelope = publisherBodyOf(speech);
    EXPECT_EQ(envelope.at("threadID"), "th");
    // Both times come from the test's clock, so they can be compared exactly.
    EXPECT_EQ(envelope.at("createdAtEpochSeconds"), clock.nowEpochSeconds());
    // 2592000 seconds are 30 days of 86400 seconds.
    EXPECT_EQ(envelope.at("expiresAtEpochSeconds"), clock.nowEpochSeconds() + 2'592'000);

    server.enqueue(ScriptedReply::ok());
    ASSERT_TRUE(await(p.setThreadSource(CodexThreadSource::pinned)).has_value());
    EXPECT_EQ(server.requests()[5].body, R"({"source":"pinned"})");
    server.enqueue(ScriptedReply::ok());
    ASSERT_TRUE(await(p.acknowledgeCompletion(QStringLiteral("task-1"), 1234)).has_value());
    EXPECT_EQ(server.requests()[6].path, "/v1/completion-acknowledgements");
    // Compared as bytes: taskId comes before completedAtEpochSeconds, so unlike the status body
    // this one is not sorted.
    EXPECT_EQ(server.requests()[6].body, R"({"taskId":"task-1","completedAtEpochSeconds":1234})");
    // Delivery work and the speech response were paced; the rest were not.
    EXPECT_EQ(pacer->waits, (QStringList{scope.storageIdentifier(), scope.storageIdentifier()}));
}

TEST(BridgePublisherPaths, ABaseURLWithAPathKeepsItInFront)
{
    // Sets up its own server and authority, because the fixture authorizes the bare address
    // without a path.
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening());
    // The trailing slash is deliberate: the publisher gets this form, while the scope is bound to
    // the one without it.
    const QString base = server.baseUrl().toString() + QStringLiteral("/relay/");
    const QString normalized = server.baseUrl().toString() + QStringLiteral("/relay");
    VelmoraDeviceMemberBinding b = binding(normalized);
    VelmoraRelayScope scope = scopeFor(b);
    // The digest is made from the address with the slash and the binding from the one without; the
    // authorization found below shows that the two still match.
    scope.credentialID = deviceContextDigest(base, kCredential);
    auto authority = VelmoraRelayAuthority::make(std::nullopt);
    ASSERT_TRUE(authority->authorize(scope, proofFor(b), [] { return true; }).has_value());
    BridgePublisher::Services services;
    // Speech and clock are left unset, since the request sent here uses neither.
    services.recovery = std::make_shared<FakeRecovery>();
    services.pacer = std::make_shared<FakePacer>();
    services.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
    auto p = BridgePublisher::make(base, kCredential, *authority, services);
    ASSERT_TRUE(p && p->authorization());
    server.enqueue(ScriptedReply::ok());
    ASSERT_TRUE(await(p->setThreadSource(CodexThreadSource::recent)).has_value());
    // The prefix is kept and joined with a single slash, neither doubled by the trailing one nor
    // replaced by the request's own path.
    EXPECT_EQ(server.requests()[0].path, "/relay/v1/thread-source");
}
