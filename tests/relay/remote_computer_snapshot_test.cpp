/*
 * Checks how a remote computer's snapshot is requested from a document store, decoded and turned
 * into what is shown. Small builders assemble store JSON around one shared document name, so that
 * requests and answers agree on the names the parser insists on. The request, parse and
 * presentation checks work on plain values, with the current time passed in as a number. The last
 * group scripts a loopback HTTPS server and runs the whole read, fallback included; its replies
 * have to be queued before the read starts.
 */
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"

#include "relay_fixtures.h"
#include "support/loopback_https_server.h"

#include <QSslConfiguration>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using Snapshot = VelmoraRemoteComputerSnapshot;
using RemoteErrorKind = VelmoraRemoteComputerError::Kind;

namespace {

const QString kProject = QStringLiteral("velmora-prod");
const QUrl kStore(QStringLiteral("https://store.example/"));

std::string base() { return "projects/velmora-prod/databases/(default)/documents/velmoraTenants/" + kTenant.toStdString(); }

// {"tasks": [...], "generatedAtEpochSeconds": t, "usage": {...}} as store fields.
std::string stateMap(std::int64_t generatedAt, const char* phase = "thinking")
{
    // The store's typed form carries integers as strings, which is why the time is written inside
    // quotes. The single task belongs to claude, so later tests can rely on rosterTasks[0] and on
    // that provider.
    return R"({"mapValue":{"fields":{"generatedAtEpochSeconds":{"integerValue":")" + std::to_string(generatedAt)
        + R"("},"tasks":{"arrayValue":{"values":[{"mapValue":{"fields":{"id":{"stringValue":"t1"},"title":{"stringValue":"Fix"},"phase":{"stringValue":")"
        + phase + R"("},"updatedAtEpochSeconds":{"integerValue":"10"},"provider":{"stringValue":"claude"},"isCompletionRead":{"booleanValue":false}}}}]}}}}})";
}

QByteArray batch(const std::string& statusFields, const std::optional<std::string>& healthFields)
{
    std::string status = R"({"found":{"name":")" + base() + R"(/sync/status","fields":)" + statusFields + "}}";
    // Without health fields the entry becomes a missing one instead of being left out, because an
    // answer with a single entry is refused.
    std::string health = healthFields ? R"({"found":{"name":")" + base() + R"(/sync/health","fields":)" + *healthFields + "}}"
                                      : R"({"missing":")" + base() + R"(/sync/health"})";
    return QByteArray::fromStdString("[" + status + "," + health + "]");
}

// parse has three outcomes: an error, success without a snapshot, and success with one; this
// helper accepts the last alone. It uses EXPECT because ASSERT can't be used in a function that
// returns a value, so after a failure the caller goes on with a default snapshot.
Snapshot parsed(const QByteArray& body, bool single = false)
{
    auto result = Snapshot::parse(body, kProject, kTenant, single);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().detail.toStdString());
    EXPECT_TRUE(result && result->has_value());
    return result && *result ? **result : Snapshot{};
}

// If parse succeeds there is no error kind to return, so unavailable stands in. The callers here
// expect another kind, so their own comparison fails too.
RemoteErrorKind parseError(const QByteArray& body, bool single = false)
{
    auto result = Snapshot::parse(body, kProject, kTenant, single);
    EXPECT_FALSE(result.has_value()) << body.constData();
    return result ? RemoteErrorKind::unavailable : result.error().kind;
}

// Builds a three-part token in which the payload alone varies. The last part has four characters
// after its dot, a length that the check of the empty third part depends on.
QString token(const std::string& payload)
{
    return QStringLiteral("eyJhbGciOiJub25lIn0.") + QString::fromLatin1(base64UrlEncode(QByteArray::fromStdString(payload)))
        + QStringLiteral(".c2ln");
}

} // namespace

TEST(RemoteComputerRequest, BuildsTheBatchAndSingleDocumentReads)
{
    auto batchRequest = Snapshot::request(kStore, kProject, kTenant, QStringLiteral("tok"), false);
    ASSERT_TRUE(batchRequest.has_value());
    EXPECT_EQ(batchRequest->method, "POST");
    EXPECT_EQ(batchRequest->url.toString(),
              QStringLiteral("https://store.example/v1/projects/velmora-prod/databases/(default)/documents:batchGet"));
    EXPECT_EQ(batchRequest->body, QByteArray::fromStdString(R"({"documents":[")" + base() + R"(/sync/status",")" + base()
                                                            + R"(/sync/health"]})"));
    EXPECT_EQ(batchRequest->timeout, std::chrono::milliseconds(15'000));
    EXPECT_EQ(batchRequest->headers, (QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Bearer tok"},
                                                                               {"Content-Type", "application/json"}}));

    auto single = Snapshot::request(kStore, kProject, kTenant, QStringLiteral("tok"), true);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->method, "GET");
    EXPECT_EQ(single->url.toString(), QStringLiteral("https://store.example/v1/") + QString::fromStdString(base()));

    // Each name breaks one rule: too short at four characters, a leading digit, a leading capital,
    // an underscore. Since abcde is accepted below, five characters are enough.
    for (const char* project : {"abcd", "1abcde", "Abcde", "abc_de"})
        EXPECT_FALSE(Snapshot::request(kStore, QString::fromLatin1(project), kTenant, QStringLiteral("t"), false)) << project;
    EXPECT_TRUE(Snapshot::request(kStore, QStringLiteral("abcde"), kTenant, QStringLiteral("t"), false));
    QString upper = kTenant;
    upper[3] = u'A';
    EXPECT_FALSE(Snapshot::request(kStore, kProject, upper, QStringLiteral("t"), false));
    EXPECT_FALSE(Snapshot::request(kStore, kProject, kTenant, QString(), false));
}

TEST(RemoteComputerTypedValues, DecodeEachKindAndRefuseTheRest)
{
    // Pairs of typed input and the plain JSON it becomes. Timestamps turn into seconds since the
    // epoch with the fraction kept, so the first is 1700000000 and the second 1700000000.5. A map
    // without fields or an array without values is an empty container, not an error.
    const std::vector<std::pair<const char*, const char*>> accepted = {
        {R"({"nullValue":null})", "null"},
        {R"({"stringValue":"hi"})", R"("hi")"},
        {R"({"integerValue":"-42"})", "-42"},
        {R"({"doubleValue":1.5})", "1.5E0"},
        {R"({"booleanValue":true})", "true"},
        {R"({"timestampValue":"2023-11-14T22:13:20Z"})", "1.7E9"},
        {R"({"timestampValue":"2023-11-14T22:13:20.5Z"})", "1.7000000005E9"},
        {R"({"mapValue":{"fields":{"a":{"integerValue":"1"}}}})", R"({"a":1})"},
        {R"({"mapValue":{}})", "{}"},
        {R"({"arrayValue":{"values":[{"stringValue":"x"}]}})", R"(["x"])"},
        {R"({"arrayValue":{}})", "[]"},
    };
    for (const auto& [typed, expected] : accepted) {
        auto decoded = Snapshot::decodeTypedValue(*json::parse(QByteArray(typed)));
        ASSERT_TRUE(decoded.has_value()) << typed;
        EXPECT_EQ(*decoded, *json::parse(QByteArray(expected))) << typed;
    }
    // Refused in turn: two kinds in one value, letters after the digits, an integer beyond 64
    // bits, a number where a string is required and the reverse, text that isn't a timestamp,
    // unsupported kinds, no kind, and a value that isn't an object.
    for (const char* typed : {R"({"stringValue":"a","integerValue":"1"})", R"({"integerValue":"12a"})",
                              R"({"integerValue":"99999999999999999999"})", R"({"integerValue":12})",
                              R"({"doubleValue":"1.5"})", R"({"timestampValue":"yesterday"})", R"({"referenceValue":"x"})",
                              R"({"bytesValue":"AA=="})", R"({})", R"("plain")"}) {
        auto decoded = Snapshot::decodeTypedValue(*json::parse(QByteArray(typed)));
        ASSERT_FALSE(decoded.has_value()) << typed;
        EXPECT_EQ(decoded.error().kind, RemoteErrorKind::invalidResponse) << typed;
    }
}

TEST(RemoteComputerParse, StatusAloneGivesTheStateWithDefaultExpiry)
{
    // The state's own generation time serves as the observation time. With no expiresAt the expiry
    // falls 90 seconds later: 1000 + 90 = 1090.
    const Snapshot snapshot = parsed(batch(R"({"latestState":)" + stateMap(1000) + "}", std::nullopt));
    EXPECT_EQ(snapshot.observedAt, 1000);
    EXPECT_EQ(snapshot.expiresAt, 1090);
    ASSERT_EQ(snapshot.state.rosterTasks.size(), 1);
    EXPECT_EQ(snapshot.state.rosterTasks[0].provider, AgentProvider::claude);

    const Snapshot expiring = parsed(
        batch(R"({"latestState":)" + stateMap(1000) + R"(,"expiresAt":{"timestampValue":"1970-01-01T00:20:00Z"}})", std::nullopt));
    EXPECT_EQ(expiring.expiresAt, 1200);

    // The single-document form.
    const QByteArray single = QByteArray::fromStdString(R"({"name":")" + base() + R"(","fields":{"latestState":)" + stateMap(7) + "}}");
    EXPECT_EQ(parsed(single, true).observedAt, 7);
}

TEST(RemoteComputerParse, HealthIsUsedOnlyWhenItsDigestMatches)
{
    const std::string status = R"({"latestState":)" + stateMap(1000) + R"(,"latestStateDigest":{"stringValue":"d1"}})";
    // Health with a later observation (1500) and its own expiry (1600), so the resulting times
    // tell whether it was applied. The expiry is a double here, while other tests pass a timestamp
    // or an integer.
    const auto health = [](const char* digest) {
        return std::string(R"({"stateDigest":{"stringValue":")") + digest
            + R"("},"generatedAtEpochSeconds":{"integerValue":"1500"},"expiresAt":{"doubleValue":1600},"observations":{"mapValue":{}}})";
    };
    const Snapshot matching = parsed(batch(status, health("d1")));
    EXPECT_EQ(matching.observedAt, 1500);
    EXPECT_EQ(matching.expiresAt, 1600);
    EXPECT_EQ(matching.state.generatedAtEpochSeconds, 1500);

    // A foreign digest sets the whole health document aside, its expiry included, so the times
    // fall back to 1000 and 1000 + 90.
    const Snapshot other = parsed(batch(status, health("d2")));
    EXPECT_EQ(other.observedAt, 1000);
    EXPECT_EQ(other.expiresAt, 1090);
    EXPECT_EQ(other.state.generatedAtEpochSeconds, 1000);
}

TEST(RemoteComputerParse, RefusesAnswersOfTheWrongShape)
{
    const std::string status = R"({"found":{"name":")" + base() + R"(/sync/status","fields":{"latestState":)" + stateMap(1) + "}}}";
    const std::string missingHealth = R"({"missing":")" + base() + R"(/sync/health"})";
    const std::string missingStatus = R"({"missing":")" + base() + R"(/sync/status"})";
    // In turn: one entry, three entries, status twice without health, an entry that is neither
    // found nor missing, a missing entry of a foreign name, and an object in place of the array.
    for (const std::string& body : {"[" + status + "]", "[" + status + "," + missingHealth + "," + missingHealth + "]",
                                    "[" + status + "," + status + "]", "[" + status + R"(,{"other":1}])",
                                    "[" + status + R"(,{"missing":"projects/x/sync/health"}])", std::string(R"({"a":1})")})
        EXPECT_EQ(parseError(QByteArray::fromStdString(body)), RemoteErrorKind::invalidResponse) << body;
    // A single document of another name.
    EXPECT_EQ(parseError(QByteArray(R"({"name":"projects/x","fields":{}})"), true), RemoteErrorKind::invalidResponse);
    // Malformed JSON and an oversized body.
    EXPECT_EQ(parseError("[{"), RemoteErrorKind::invalidResponse);
    EXPECT_EQ(parseError(QByteArray(Snapshot::kMaximumBodyBytes + 1, ' ')), RemoteErrorKind::invalidResponse);

    // Both missing, or a status without "latestState": no snapshot.
    for (const std::string& body : {"[" + missingStatus + "," + missingHealth + "]",
                                    R"([{"found":{"name":")" + base() + R"(/sync/status","fields":{}}},)" + missingHealth + "]"}) {
        // Calls parse directly because parsed() counts an empty optional as a failure. Here it is
        // the wanted result: a well-formed answer with nothing to show is not an error.
        auto result = Snapshot::parse(QByteArray::fromStdString(body), kProject, kTenant, false);
        ASSERT_TRUE(result.has_value()) << body;
        EXPECT_FALSE(result->has_value()) << body;
    }
}

TEST(RemoteComputerPresentation, StalenessFollowsObservationAndExpiry)
{
    // The expiry of 5000 lies beyond the times in the loop, so staleness there comes from the
    // observation time or from the force flag.
    Snapshot snapshot = parsed(batch(R"({"latestState":)" + stateMap(1000) + R"(,"expiresAt":{"integerValue":"5000"}})", std::nullopt));
    struct Case {
        double now;
        bool force;
        bool stale;
    };
    // With the observation at 1000, an age of 89 seconds is fresh and 90 is stale, although the
    // expiry is still ahead. The observation may also lie ahead of now: by 300 seconds at 700,
    // which is accepted, but not by 301 at 699. Force makes a fresh state stale.
    for (const Case& c : {Case{1089, false, false}, Case{1090, false, true}, Case{1089, true, true}, Case{700, false, false},
                          Case{699, false, true}}) {
        // The added 0.75 shows that the presentation time is cut to whole seconds, not rounded:
        // 1089.75 is presented as 1089.
        const VelmoraContentState shown = snapshot.presentedState(AgentProvider::claude, c.now + 0.75, c.force);
        EXPECT_EQ(shown.presentationEpochSeconds, std::int64_t(c.now)) << c.now;
        EXPECT_EQ(shown.tasksAvailability() == VelmoraTaskAvailability::stale, c.stale) << c.now;
        EXPECT_EQ(shown.rosterTasks[0].phase, c.stale ? CodexTaskPhase::unknown : CodexTaskPhase::thinking) << c.now;
    }
    // The observation is now just 50 seconds old, so the stale result comes from the expiry, which
    // counts as reached when it equals now.
    snapshot.expiresAt = 1050;
    EXPECT_EQ(snapshot.presentedState(AgentProvider::claude, 1050, false).tasksAvailability(), VelmoraTaskAvailability::stale);
    // An observation time of 0 is stale by itself: at 10 its age is small and the expiry of 1050
    // is still ahead.
    snapshot.observedAt = 0;
    EXPECT_EQ(snapshot.presentedState(AgentProvider::claude, 10, false).tasksAvailability(), VelmoraTaskAvailability::stale);

    // Completed tasks keep their phase when marked stale.
    const Snapshot done = parsed(batch(R"({"latestState":)" + stateMap(1000, "complete") + "}", std::nullopt));
    EXPECT_EQ(done.presentedState(AgentProvider::claude, 5000, false).rosterTasks[0].phase, CodexTaskPhase::complete);
}

TEST(RemoteComputerPresentation, ProvidersFollowTheEnabledListInProviderOrder)
{
    Snapshot snapshot;
    // Given as claude, codex and returned as codex, claude: the list decides which providers
    // appear, not their order.
    snapshot.state.enabledProviderIDs = QStringList{QStringLiteral("claude"), QStringLiteral("codex")};
    EXPECT_EQ(snapshot.presentedProviders(), (QList<AgentProvider>{AgentProvider::codex, AgentProvider::claude}));

    // stateMap sets no enabled list, so the providers come from the tasks.
    const Snapshot tasks = parsed(batch(R"({"latestState":)" + stateMap(1000) + "}", std::nullopt));
    EXPECT_EQ(tasks.presentedProviders(), QList<AgentProvider>{AgentProvider::claude});
}

TEST(IdTokenFreshness, NeedsMoreThanSixtySecondsLeft)
{
    // At 1000 an expiry of 1061 leaves 61 seconds and passes, while 1060 leaves exactly 60 and
    // doesn't. The same 1061 written as a string is refused.
    EXPECT_TRUE(idTokenIsFresh(token(R"({"exp":1061})"), 1000));
    EXPECT_FALSE(idTokenIsFresh(token(R"({"exp":1060})"), 1000));
    EXPECT_FALSE(idTokenIsFresh(token(R"({"exp":"1061"})"), 1000));
    EXPECT_FALSE(idTokenIsFresh(QStringLiteral("a.b"), 0));
    EXPECT_FALSE(idTokenIsFresh(QStringLiteral("a..c"), 0));
    // Unsigned: the third part is empty.
    QString unsigned_ = token(R"({"exp":1061})");
    // Removes the four characters after the last dot but keeps the dot, so there are still three
    // parts. The extra dot added below makes four, which is refused.
    unsigned_.chop(4);
    EXPECT_TRUE(idTokenIsFresh(unsigned_, 1000));
    EXPECT_FALSE(idTokenIsFresh(unsigned_ + u'.', 1000));
    EXPECT_FALSE(idTokenIsFresh(QStringLiteral("a.!!!.c"), 0));
}

TEST(RemoteComputerStatus, MapsTheStoreStatuses)
{
    EXPECT_EQ(remoteComputerStatusError(200, std::nullopt), std::nullopt);
    // 404 is no error at this level, because the full read answers it by asking for the single
    // document.
    EXPECT_EQ(remoteComputerStatusError(404, std::nullopt), std::nullopt);
    EXPECT_EQ(remoteComputerStatusError(401, std::nullopt)->kind, RemoteErrorKind::accessDenied);
    EXPECT_EQ(remoteComputerStatusError(403, std::nullopt)->kind, RemoteErrorKind::accessDenied);
    EXPECT_EQ(remoteComputerStatusError(500, std::nullopt)->kind, RemoteErrorKind::unavailable);
    EXPECT_EQ(*remoteComputerStatusError(429, std::nullopt), VelmoraRemoteComputerError::retryAfter(60));
}

TEST(RemoteComputerStatus, RetryAfterIsReadAsWholeSecondsOnly)
{
    // The delta-seconds form of HTTP is digits and nothing else; every other form waits 60 s.
    struct Case {
        const char* header;
        double seconds;
    };
    // Digits are read and then held between 30 and 300: 5 becomes 30, 120 stays and 1000 becomes
    // 300. A number too long for an integer still counts as large and gives 300. Blanks, signs,
    // exponents and fractions make the header unreadable, so -5 gives 60 and not the lower bound.
    const Case cases[] = {
        {"5", 30},
        {"120", 120},
        {"0120", 120},
        {"1000", 300},
        {"99999999999999999999999999", 300},
        {"", 60},
        {" 120 ", 60},
        {"120 ", 60},
        {"\t120", 60},
        {"1e2", 60},
        {"120.0", 60},
        {"+120", 60},
        {"-5", 60},
        {"0x78", 60},
        {"inf", 60},
        {"soon", 60},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        for (const int status : {429, 503})
            EXPECT_EQ(*remoteComputerStatusError(status, QByteArray(c.header)), VelmoraRemoteComputerError::retryAfter(c.seconds));
    }
}

// GoogleTest builds a new fixture for each test, so the server's request count starts at zero and
// no queued reply carries over.
class RemoteComputerRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()) << server.errorString().toStdString(); }
    Expected<std::optional<Snapshot>, VelmoraRemoteComputerError> read()
    {
        VelmoraRemoteComputerReadOptions options;
        options.storeBase = server.baseUrl();
        options.tls = LoopbackHttpsServer::clientConfiguration();
        return await(readRemoteComputer(kProject, kTenant, QStringLiteral("id-token"), options));
    }
    LoopbackHttpsServer server;
};

TEST_F(RemoteComputerRead, ReadsTheBatchAndFallsBackToTheSingleDocument)
{
    server.enqueue(ScriptedReply::json(200, batch(R"({"latestState":)" + stateMap(42) + "}", std::nullopt)));
    auto first = read();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->observedAt, 42);
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/projects/velmora-prod/databases/(default)/documents:batchGet");
    EXPECT_EQ(request.header("authorization"), "Bearer id-token");

    // 404 to the batch: the single document is read.
    server.enqueue(ScriptedReply::json(404, "{}"));
    server.enqueue(ScriptedReply::json(200, QByteArray::fromStdString(R"({"name":")" + base() + R"(","fields":{"latestState":)"
                                                                      + stateMap(43) + "}}")));
    auto second = read();
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->observedAt, 43);
    // One request from the first read, then the batch and the single document of the second, which
    // is why the GET is at index 2.
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_EQ(server.requests()[2].method, "GET");
    EXPECT_EQ(server.requests()[2].path, QByteArray::fromStdString("/v1/" + base()));
}

TEST_F(RemoteComputerRead, RefusesOversizedBodiesWhileTheyArriveAndMapsStatuses)
{
    // Announced too large.
    server.enqueue(ScriptedReply::json(200, QByteArray(Snapshot::kMaximumBodyBytes + 1, ' ')));
    EXPECT_EQ(read().error().kind, RemoteErrorKind::invalidResponse);

    // Sent without a length, a little past the cap, then a stall with the connection open: the cap,
    // not the end of the body nor the 15 s time-out, ends the read, as soon as the chunk past it
    // arrives.
    ScriptedReply endless = ScriptedReply::json(200, QByteArray(Snapshot::kMaximumBodyBytes + 65'536, ' '));
    // Both settings matter: an announced length would give the size away before the body, and a
    // closed connection would end the body by itself.
    endless.announcesLength = false;
    endless.keepsOpen = true;
    server.enqueue(endless);
    VelmoraRemoteComputerReadOptions options;
    options.storeBase = server.baseUrl();
    options.tls = LoopbackHttpsServer::clientConfiguration();
    velmora::testing::Running<Expected<std::optional<Snapshot>, VelmoraRemoteComputerError>> stalled;
    stalled.start(readRemoteComputer(kProject, kTenant, QStringLiteral("id-token"), options));
    // Five seconds is well under the 15 second time-out, so a read that finishes within it can't
    // have been ended by that time-out.
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return stalled.done(); }, std::chrono::seconds(5)))
        << "the cap was not checked while the body arrived";
    EXPECT_EQ(stalled.wait().error().kind, RemoteErrorKind::invalidResponse);

    server.enqueue(ScriptedReply::json(403, "{}"));
    EXPECT_EQ(read().error().kind, RemoteErrorKind::accessDenied);
    // 120 lies within the bounds of 30 and 300, so it arrives unchanged and shows that the header
    // reaches the status mapping.
    server.enqueue(ScriptedReply::json(429, "{}").withHeader("Retry-After", "120"));
    EXPECT_EQ(read().error(), VelmoraRemoteComputerError::retryAfter(120));
}
