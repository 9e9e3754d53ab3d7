// The account session over the loopback HTTPS server: input checks, sign-in completion and its
// recovery, generations that drop superseded results, restore, token refresh and reuse, sign-out
// with the background revocation, another computer's read and account deletion.
#include "account_session_fixture.h"

#include "VelmoraRelay/account/velmora_account_sign_in_host.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::Running;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;
using RemoteKind = VelmoraRemoteComputerError::Kind;

namespace {

// Sixty-four hexadecimal digits, used both as the relay's tenant and inside the document names the
// store answers with, so the two agree.
const QString kSessionTenant = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// Eighteen characters of letters, digits and a hyphen. The revocation accepts this form; the test
// for bad entries shows that 15 characters, a dot or a slash are refused.
const QString kSessionRequestID = QStringLiteral("request-0123456789");

// The identity service's answer to a sign-in. The refresh token is built from the identity token,
// so "id-1" comes with "refresh-id-1" and a test can tell from the keychain which sign-in was
// stored. The e-mail is built from the user too, whatever address was typed.
QByteArray signedIn(const QString& user, const QString& idToken, bool isNewUser = false)
{
    return QStringLiteral(R"({"localId":"%1","email":"%1@example.com","idToken":"%2","refreshToken":"refresh-%2","isNewUser":%3})")
        .arg(user, idToken, isNewUser ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// An unsigned JSON web token whose payload is `payload`.
QString tokenWithPayload(const QByteArray& payload)
{
    // Web tokens use the URL alphabet of base64 and drop the trailing "=" signs; with plain base64
    // the payload might not decode.
    const auto encode = [](const QByteArray& bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // Header, payload and signature joined by dots. The signature is three plain letters, so
    // chopping three characters leaves an empty one behind the last dot.
    return encode(R"({"alg":"none"})") + u'.' + encode(payload) + QStringLiteral(".sig");
}

// The server keeps such a reply back until releaseHeld(), which gives a test time to change the
// session while the request is under way.
ScriptedReply held(ScriptedReply reply)
{
    reply.held = true;
    return reply;
}

// An owned relay as the bridge would list it. An absent value and an empty string are different
// inputs here: a missing publisher can still qualify through the Mac ID, an empty one does not.
VelmoraOwnedRelay relay(const QString& tenant, std::optional<QString> platform, std::optional<QString> mac,
                        std::optional<QString> publisher, const QString& status = QStringLiteral("active"))
{
    VelmoraOwnedRelay row;
    row.relayTenantId = tenant;
    row.status = status;
    row.publisherPlatform = std::move(platform);
    row.macDeviceId = std::move(mac);
    row.publisherDeviceId = std::move(publisher);
    return row;
}

// The document name the store must use for the tenant. The scripted answers and the session's
// request have to agree on it, or the answer would be about some other document.
std::string storeBase()
{
    return "projects/demo-test/databases/(default)/documents/velmoraTenants/" + kSessionTenant.toStdString();
}

// A batch answer in which the status document exists and the health document is missing. The
// store's JSON writes 64-bit integers as strings, so 77 goes out as "77" and comes back as the
// snapshot's `observedAt` of 77.
QByteArray batchAnswer(std::int64_t generatedAt)
{
    const std::string state = R"({"mapValue":{"fields":{"generatedAtEpochSeconds":{"integerValue":")"
        + std::to_string(generatedAt) + R"("},"tasks":{"arrayValue":{"values":[]}}}}})";
    return QByteArray::fromStdString(R"([{"found":{"name":")" + storeBase() + R"(/sync/status","fields":{"latestState":)"
                                     + state + R"(}}},{"missing":")" + storeBase() + R"(/sync/health"}])");
}

// Text for a failed assertion. The error is a variant of two kinds, so once the account failure is
// ruled out the remote error can be taken without a further check.
std::string describe(const VelmoraRemoteComputerReadError& error)
{
    if (const auto* failure = std::get_if<VelmoraAccountFailure>(&error))
        return failure->localizedDescription().toStdString();
    return "remote error " + std::to_string(int(std::get<VelmoraRemoteComputerError>(error).kind)) + " "
        + std::get<VelmoraRemoteComputerError>(error).detail.toStdString();
}

class AccountSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        rebuild();
    }

    // Replaces the session but keeps the keychain, device store and server, which is what a
    // restart of the program looks like to the session. The recorded events and connects are kept
    // too, so a test that counts across a rebuild has to allow for earlier ones.
    void rebuild(std::optional<VelmoraQAConfiguration> qa = std::nullopt)
    {
        session = parts.makeSession(loopbackClient(server), std::move(qa), &clock);
        session->setProductEventSink([this](const QString& event) { events.append(event); });
        session->setConnectStep([this](VelmoraAccountAuthentication authentication, std::uint64_t generation,
                                       std::optional<VelmoraAccountAuthentication> previous) {
            // An absent previous sign-in is recorded as an empty string, which lets the tests
            // compare it directly.
            connects.append({authentication.identity.userID, generation,
                             previous ? previous->identity.userID : QString()});
            // Answers at once with `connectAnswer` as it stands at the time of the call, so a test
            // can change the outcome between two sign-ins without building another session.
            return ready(VelmoraAccountSession::Result<bool>(connectAnswer));
        });
    }

    // An identity token with an hour to run on the test's clock.
    QString freshToken() const
    {
        // The claim is in whole seconds and the clock in milliseconds: at 5,000,000 ms the token
        // expires at 5000 + 3600 = 8600. It is taken from the session's own clock, so real time
        // has no part in it.
        const qint64 exp = clock.nowEpochMilliseconds() / 1000 + 3600;
        return tokenWithPayload(QByteArray(R"({"exp":)") + QByteArray::number(exp) + '}');
    }

    // Queues the answer before starting, as the server hands out replies in order. The default
    // "id-1" is no readable web token and cannot be reused later; a test that counts the requests
    // of a read passes freshToken() so that no refresh slips in.
    bool signInAs(const QString& user, const QString& idToken = QStringLiteral("id-1"))
    {
        server.enqueue(ScriptedReply::json(200, signedIn(user, idToken)));
        return await(session->signIn(user + QStringLiteral("@example.com"), QStringLiteral("a password")));
    }

    // Counts exact path matches over the server's whole history, with each match adding 1. A
    // deletion that was never tried shows as 0.
    int requestsTo(const QByteArray& path) const
    {
        int count = 0;
        for (const RecordedRequest& request : server.requests())
            count += request.path == path;
        return count;
    }

    // One call of the connect step: whose sign-in it was, under which generation, and whom it
    // replaced.
    struct Connect {
        QString user;
        std::uint64_t generation;
        QString previous;
    };

    // The server comes first because `parts` takes its address. The clock and parts stand before
    // the session, which holds on to them, and so outlive it.
    LoopbackHttpsServer server;
    ManualClock clock;
    SessionParts parts{server.baseUrl()};
    std::unique_ptr<VelmoraAccountSession> session;
    QStringList events;
    QList<Connect> connects;
    // What the connect step returns from now on: true, false or a failure.
    VelmoraAccountSession::Result<bool> connectAnswer = true;
};

} // namespace

// Each case says which text is shown, or with no text that the input is good. Refused input must
// cost no request; good input costs exactly one.
TEST_F(AccountSessionTest, InputIsCheckedBeforeAnyRequest)
{
    // In UTF-16 it takes five units, two for each picture and one for the joiner. Nine of them are
    // 45 units or 27 code points, both between 10 and 64, so their refusal shows that the limit
    // counts visible characters.
    const QString emoji = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one character of three code points
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>(VelmoraAccountSession&)> run;
        QString message; // empty: the input passes and the sign-in is sent
    };
    const QString needBoth = QStringLiteral("Enter your email and password.");
    const QString needEmail = QStringLiteral("Enter your email address.");
    const QString length = QStringLiteral("Use a password between 10 and 64 characters.");
    // The limits are tried from both sides: 9 and 65 are refused, 10 and 64 pass. The sign-up
    // without e-mail has no password either, and the e-mail text wins, so the address is checked
    // first. A password of three spaces passes at sign-in, where neither trimming nor the length
    // rule applies.
    const std::vector<Case> cases = {
        {"spaces only", [](auto& s) { return s.signIn(QStringLiteral(" \n\t "), QStringLiteral("password")); }, needBoth},
        {"no password", [](auto& s) { return s.signIn(QStringLiteral("a@example.com"), QString()); }, needBoth},
        {"sign-up without e-mail", [](auto& s) { return s.signUp(QStringLiteral("  "), QString()); }, needEmail},
        {"9 characters", [](auto& s) { return s.signUp(QStringLiteral("a@example.com"), QString(9, u'x')); }, length},
        {"65 characters", [](auto& s) { return s.signUp(QStringLiteral("a@example.com"), QString(65, u'x')); }, length},
        {"9 emoji", [emoji](auto& s) { return s.signUp(QStringLiteral("a@example.com"), emoji.repeated(9)); }, length},
        {"65 emoji", [emoji](auto& s) { return s.signUp(QStringLiteral("a@example.com"), emoji.repeated(65)); }, length},
        {"google without token", [](auto& s) { return s.completeGoogleSignIn(QString(), QStringLiteral("access")); },
         QStringLiteral("Google did not return a valid sign-in token.")},
        {"reset without e-mail", [](auto& s) { return s.sendPasswordReset(QStringLiteral(" ")); }, needEmail},
        {"password of spaces", [](auto& s) { return s.signIn(QStringLiteral("a@example.com"), QStringLiteral("   ")); }, {}},
        {"10 emoji", [emoji](auto& s) { return s.signUp(QStringLiteral("a@example.com"), emoji.repeated(10)); }, {}},
        {"64 characters", [](auto& s) { return s.signUp(QStringLiteral("a@example.com"), QString(64, u'x')); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.requestCount();
        // A reply is queued just for input that should pass. One left over from a refused case
        // would answer the next case's request and blur the result.
        if (c.message.isEmpty())
            server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("user-1"), QStringLiteral("id-1"))));
        const bool result = await(c.run(*session));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(result);
            EXPECT_EQ(server.requestCount(), before + 1);
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(session->errorMessage(), c.message);
            // The unchanged count shows that the check came before the network, not that the
            // service turned the input down.
            EXPECT_EQ(server.requestCount(), before);
        }
    }
    // The e-mail goes out trimmed, the password as typed.
    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("user-1"), QStringLiteral("id-1"))));
    EXPECT_TRUE(await(session->signIn(QStringLiteral("  a@example.com\n"), QStringLiteral(" pw "))));
    // Looks at what was really sent, since the scripted answer would be the same for any body.
    const auto body = bodyObject(server.requests().back());
    EXPECT_EQ(body.at("email"), boost::json::value("a@example.com"));
    EXPECT_EQ(body.at("password"), boost::json::value(" pw "));
}

// Follows four sign-ins on one session, each replacing the one before, and changes the connect
// step's answer for the last two.
TEST_F(AccountSessionTest, ASignInPublishesTheAccountStoresOnlyTheRefreshTokenAndConnects)
{
    // Connected before the sign-in so that the clearing of the old identity is counted along with
    // the setting of the new one.
    int identityAnnouncements = 0;
    QObject::connect(session.get(), &VelmoraAccountSession::identityChanged, [&] { ++identityAnnouncements; });
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    EXPECT_EQ(session->email(), QStringLiteral("user-1@example.com"));
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->errorMessage(), QString());
    EXPECT_GE(identityAnnouncements, 2); // cleared, then set
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-1"));
    EXPECT_EQ(parts.keychain->itemCount(), 1); // the identity token is never stored
    // The list is compared whole, so the order counts as well: setup is reported as started before
    // the login is.
    EXPECT_EQ(events, (QStringList{QStringLiteral("setup_started"), QStringLiteral("login")}));
    ASSERT_EQ(connects.size(), 1);
    EXPECT_EQ(connects[0].user, QStringLiteral("user-1"));
    // The connect step gets the generation the session still has afterwards, so what it publishes
    // under that number is accepted as current.
    EXPECT_EQ(connects[0].generation, session->generation());
    EXPECT_EQ(parts.lifecycle->statusMessage(), QStringLiteral("Sign in to connect Velmora."));

    // A new account from the password form logs the sign-up; the previous sign-in goes to connect.
    events.clear();
    // The service's answer decides which event is logged: signIn() was called here, yet
    // `isNewUser` makes it a sign-up.
    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("user-2"), QStringLiteral("id-2"), true)));
    ASSERT_TRUE(await(session->signIn(QStringLiteral("user-2@example.com"), QStringLiteral("a password"))));
    EXPECT_EQ(events, (QStringList{QStringLiteral("setup_started"), QStringLiteral("sign_up")}));
    EXPECT_EQ(connects.back().previous, QStringLiteral("user-1"));

    // The connect step's Bool is the result; its failure shows, the account stays signed in.
    connectAnswer = false;
    // The false result is the connect step's, not the identity service's. A caller cannot read it
    // as signed out, as the next check shows.
    EXPECT_FALSE(signInAs(QStringLiteral("user-3"), QStringLiteral("id-3")));
    EXPECT_EQ(session->userID(), QStringLiteral("user-3"));
    // A failure differs from a plain false in that it carries a text to show and logs
    // `setup_failed`.
    connectAnswer = unexpected(VelmoraAccountFailure(VelmoraAccountError::service(QStringLiteral("Relay down."))));
    events.clear();
    EXPECT_FALSE(signInAs(QStringLiteral("user-4"), QStringLiteral("id-4")));
    EXPECT_EQ(session->userID(), QStringLiteral("user-4"));
    EXPECT_EQ(session->errorMessage(), QStringLiteral("Relay down."));
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(events.back(), QStringLiteral("setup_failed"));
    // The refresh token was stored although connecting failed, so the account can be restored
    // later without typing the password again.
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-4"));
}

// Two sign-ins overlap and the older one gets its answer last. Taking that answer would sign in
// the wrong account, so it has to come back as false and leave no trace.
TEST_F(AccountSessionTest, AnEarlierSignInIsDroppedWhenALaterOneBegins)
{
    server.enqueue(held(ScriptedReply::json(200, signedIn(QStringLiteral("first"), QStringLiteral("id-first")))));
    Running<bool> first;
    first.start(session->signIn(QStringLiteral("first@example.com"), QStringLiteral("a password")));
    // Waits until the first request has reached the server and taken the held reply. If the second
    // sign-in started sooner, it might take that reply and the test would hang on the wrong one.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(session->isBusy());

    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("second"), QStringLiteral("id-second"))));
    EXPECT_TRUE(await(session->signIn(QStringLiteral("second@example.com"), QStringLiteral("a password"))));
    // The first sign-in gets a perfectly good answer here; it is dropped for being late, not for
    // being an error.
    server.releaseHeld();
    EXPECT_FALSE(first.wait());

    EXPECT_EQ(session->userID(), QStringLiteral("second"));
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->errorMessage(), QString());
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-second"));
    // One connect call, from the second sign-in; the first stopped before that step and before its
    // token could replace the stored one.
    EXPECT_EQ(connects.size(), 1);
}

// Starting a sign-in sets the current account aside. When the new one fails the session must bring
// the old one back and connect it again, with the error still showing.
TEST_F(AccountSessionTest, AFailedSignInPutsThePreviousAccountBack)
{
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    // Taken before the failed try, to show that the number moves on and is not turned back along
    // with the account.
    const std::uint64_t before = session->generation();
    events.clear();
    server.enqueue(ScriptedReply::json(400, R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})"));
    EXPECT_FALSE(await(session->signIn(QStringLiteral("user-1@example.com"), QStringLiteral("wrong password"))));
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    EXPECT_EQ(session->errorMessage(), QStringLiteral("The email or password is incorrect."));
    EXPECT_FALSE(session->isBusy());
    EXPECT_GT(session->generation(), before);
    EXPECT_EQ(events, (QStringList{QStringLiteral("setup_started"), QStringLiteral("setup_failed")}));
    // One connect from the first sign-in and one from putting it back. The second names no
    // previous account, as nobody was replaced.
    ASSERT_EQ(connects.size(), 2);
    EXPECT_EQ(connects[1].user, QStringLiteral("user-1"));
    EXPECT_EQ(connects[1].previous, QString());
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-1"));
    // The restored sign-in counts for the new generation.
    EXPECT_TRUE(session->isCurrent(*session->currentContext()));
    // The account put back carries the new number. Under the old one its results would count as
    // out of date and be dropped.
    EXPECT_EQ(session->currentContext()->generation, session->generation());
}

// The same failure with nobody to put back: no connect call follows and the keychain stays empty.
// The service's EMAIL_EXISTS code reaches the user as a plain sentence.
TEST_F(AccountSessionTest, AFailedFirstSignInStaysSignedOut)
{
    server.enqueue(ScriptedReply::json(400, R"({"error":{"code":400,"message":"EMAIL_EXISTS"}})"));
    EXPECT_FALSE(await(session->signUp(QStringLiteral("a@example.com"), QStringLiteral("long enough password"))));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(session->errorMessage(), QStringLiteral("An account already exists for that email address."));
    EXPECT_FALSE(session->isBusy());
    EXPECT_TRUE(connects.isEmpty());
    EXPECT_EQ(parts.storedRefreshToken(), QString());
}

TEST_F(AccountSessionTest, TheQAConfigurationAdmitsOnlyItsAccount)
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("fixture");
    // The configuration holds the hash of the user ID, which is the `localId` of the service's
    // answer, so "approved" passes and "other" does not.
    qa.expectedAccountHash = sha256Hex(QByteArray("approved"));
    qa.endpoint = server.baseUrl();
    rebuild(qa);
    ASSERT_TRUE(signInAs(QStringLiteral("approved")));
    // The identity service accepts this account; the session is what refuses it, and then treats
    // it like a failed sign-in and puts the approved account back.
    EXPECT_FALSE(signInAs(QStringLiteral("other"), QStringLiteral("id-other")));
    EXPECT_EQ(session->errorMessage(), QStringLiteral("Select the approved QA account. No account data was connected."));
    EXPECT_EQ(session->userID(), QStringLiteral("approved"));
    EXPECT_EQ(connects.back().user, QStringLiteral("approved"));
    // Still the approved account's token: the check comes before the store is written, or the
    // refused account would be restored at the next launch.
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-1"));

    // At restore the refused account is dropped and its stored token left alone.
    await(parts.tokens.saveRefreshToken(QStringLiteral("stored-token")));
    rebuild(qa);
    // A restore takes two answers in this order: new tokens from the token service, then the
    // account's details from the lookup. Both name the refused account.
    server.enqueue(ScriptedReply::json(200, R"({"refresh_token":"rotated","id_token":"id-9","user_id":"other"})"));
    server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"other","email":"o@example.com"}]})"));
    await(session->restore());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    EXPECT_EQ(session->errorMessage(), QStringLiteral("Select the approved QA account. No account data was connected."));
    // The service had already handed out "rotated", but it was not written, because the account
    // was turned down.
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("stored-token"));
}

// Goes through an empty keychain, a repeated call, a good token and a refused one. The rebuilds
// between them are needed because a session restores once.
TEST_F(AccountSessionTest, RestoreRunsOnceAndUsesTheStoredRefreshToken)
{
    // Nothing stored: only the restore flag, no request, not busy.
    int busyAnnouncements = 0;
    QObject::connect(session.get(), &VelmoraAccountSession::isBusyChanged, [&] { ++busyAnnouncements; });
    await(session->restore());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    EXPECT_EQ(server.requestCount(), 0);
    // The busy state was never announced, so a first launch without an account does not flicker.
    EXPECT_EQ(busyAnnouncements, 0);

    // A second call on the same session does nothing, even with a token stored now.
    await(parts.tokens.saveRefreshToken(QStringLiteral("stored-token")));
    // The token just saved would lead to a request if this call did anything.
    await(session->restore());
    EXPECT_EQ(server.requestCount(), 0);

    // A second launch over the same keychain, which now holds a token.
    rebuild();
    server.enqueue(ScriptedReply::json(200, R"({"refresh_token":"rotated","id_token":"id-2","user_id":"user-1"})"));
    server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"user-1","email":"a@example.com"}]})"));
    await(session->restore());
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    EXPECT_FALSE(session->isBusy());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    // The service may replace the refresh token with each use. The new one has to be saved, since
    // a later restart depends on it.
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("rotated"));
    ASSERT_EQ(connects.size(), 1);
    EXPECT_EQ(connects[0].previous, QString());
    // Index 0 is the restore's first request, because the two calls before it sent none.
    EXPECT_EQ(server.requests()[0].path, "/token/v1/token");

    // A refused refresh shows its text and leaves the session signed out.
    rebuild();
    // One reply is enough: the refused refresh ends the restore before the account lookup. The
    // initial restore still counts as complete, so nothing waits for it forever.
    server.enqueue(ScriptedReply::json(400, R"({"error":{"code":400,"message":"TOKEN_EXPIRED"}})"));
    await(session->restore());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_FALSE(session->isBusy());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    EXPECT_FALSE(session->errorMessage().isEmpty());
}

// A refresh is under way when the user signs out. If its answer were used, the signed-out account
// would return and its rotated token would be written back to the keychain.
TEST_F(AccountSessionTest, ARefreshThatReturnsAfterASignOutIsDropped)
{
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    server.enqueue(held(ScriptedReply::json(200, R"({"refresh_token":"rotated","id_token":"id-2","user_id":"user-1"})")));
    server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"user-1","email":"a@example.com"}]})"));
    Running<VelmoraAccountSession::Result<VelmoraAccountAuthentication>> refresh;
    // The caller passes the generation it started under; the sign-out moves the session on, and
    // that is how the late answer is recognised.
    refresh.start(session->freshAuthentication(session->generation()));
    // The sign-in was the first request and the token refresh is the second. Waiting for it makes
    // sure the refresh is really on its way before the sign-out.
    ASSERT_TRUE(server.waitForRequests(2));
    await(session->signOut());
    server.releaseHeld();
    EXPECT_EQ(accountError(refresh.wait()), VelmoraAccountError::of(Kind::operationSuperseded));
    EXPECT_FALSE(session->isSignedIn());
    // The sign-out removed the token, and the answer that came later did not put "rotated" in its
    // place.
    EXPECT_EQ(parts.storedRefreshToken(), QString());

    // Signed out there is nothing to refresh with.
    EXPECT_EQ(accountError(await(session->freshAuthentication(session->generation()))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    // Both ways to an authentication give the same error when signed out, invalid credentials and
    // not a superseded operation.
    EXPECT_EQ(accountError(await(session->currentAuthentication())), VelmoraAccountError::of(Kind::invalidCredentials));
}

// Tokens with different times left are held by a signed-in session, and the number of requests
// shows whether one was reused or replaced.
TEST_F(AccountSessionTest, AHeldIdentityTokenIsReusedOnlyWithMoreThanAMinuteLeft)
{
    // Whole seconds, as in the token's `exp`. The clock moves when the test moves it, so 61
    // seconds left stay 61 while the case runs.
    const qint64 now = clock.nowEpochMilliseconds() / 1000;
    struct Case {
        const char* name;
        QString token;
        bool reused;
    };
    // The limit is strict: 61 seconds left are enough, 60 are not. A missing signature does not
    // matter for reuse, while a token whose expiry cannot be read is refreshed.
    const std::vector<Case> cases = {
        {"61 s left", tokenWithPayload(QByteArray::number(now + 61).prepend(R"({"exp":)").append('}')), true},
        {"60 s left", tokenWithPayload(QByteArray::number(now + 60).prepend(R"({"exp":)").append('}')), false},
        {"unsigned, 61 s left", tokenWithPayload(QByteArray::number(now + 61).prepend(R"({"exp":)").append('}')).chopped(3), true},
        {"no exp", tokenWithPayload(R"({"sub":"user-1"})"), false},
        {"not a token", QStringLiteral("opaque"), false},
    };
    // Each case gets a new session so that the token held by the one before cannot answer for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        ASSERT_TRUE(signInAs(QStringLiteral("user-1"), c.token));
        const int before = server.requestCount();
        // A refresh costs two requests, tokens and then account lookup. For a reused token nothing
        // is queued, so an unexpected request would find no scripted answer and would also show in
        // the count.
        if (!c.reused) {
            server.enqueue(ScriptedReply::json(200, R"({"refresh_token":"rotated","id_token":"id-fresh","user_id":"user-1"})"));
            server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"user-1","email":"a@example.com"}]})"));
        }
        const auto authentication = await(session->currentAuthentication());
        ASSERT_TRUE(authentication.has_value());
        EXPECT_EQ(authentication->idToken.reveal(), c.reused ? c.token : QStringLiteral("id-fresh"));
        EXPECT_EQ(server.requestCount(), before + (c.reused ? 0 : 2));
    }

    // A refresh that names another account than the one signed in is dropped.
    server.enqueue(ScriptedReply::json(200, R"({"refresh_token":"r","id_token":"i","user_id":"intruder"})"));
    // Uses the session left by the last case, signed in as user-1. Both answers name another
    // account, so taking them would switch accounts without a sign-in.
    server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"intruder","email":"x@example.com"}]})"));
    EXPECT_EQ(accountError(await(session->freshAuthentication(session->generation()))),
              VelmoraAccountError::of(Kind::operationSuperseded));
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    // "rotated" comes from the refresh in the last case above. That it is still there shows that
    // the other account's token "r" was not saved.
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("rotated"));
}

// Signing out has a local half, finished when signOut() returns, and a remote half that goes on
// afterwards. The test checks them in that order.
TEST_F(AccountSessionTest, SignOutRetiresTheDeviceAndRevokesItInTheBackground)
{
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    // A copy from before the sign-out, used later to show that work begun under the old sign-in is
    // recognised as out of date.
    const auto context = *session->currentContext();
    // Puts a registered device into the store directly; without a registration there would be
    // nothing to revoke.
    parts.devices.current = registeredRecord(QStringLiteral("user-1"), kSessionRequestID);
    EXPECT_EQ(await(session->localDeviceID()), QString(64, u'd'));
    ASSERT_TRUE(session->publishVerifiedRelay(context, kSessionTenant));
    EXPECT_TRUE(session->hasVerifiedSelectedRelay());

    // Queued before the sign-out, because the revocation starts by itself and may reach the server
    // at any time after it. The answer must repeat the request ID it confirms.
    server.enqueue(ScriptedReply::json(200, QStringLiteral(R"({"requestID":"%1","revoked":true})").arg(kSessionRequestID).toUtf8()));
    await(session->signOut());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_FALSE(session->isBusy());
    EXPECT_FALSE(session->isCurrent(context));
    EXPECT_FALSE(session->hasVerifiedSelectedRelay());
    EXPECT_FALSE(session->selectedRelayTenantID().has_value());
    EXPECT_EQ(parts.storedRefreshToken(), QString());
    EXPECT_FALSE(parts.devices.current.has_value());
    // signOut() does not wait for the bridge, so the second request has to be waited for here. The
    // sign-in was the first.
    ASSERT_TRUE(server.waitForRequests(2));
    const RecordedRequest& revocation = server.requests()[1];
    EXPECT_EQ(revocation.method, "DELETE");
    EXPECT_EQ(revocation.path, "/v1/account/devices");
    // The revocation uses the identity token of the sign-in that just ended. The session no longer
    // holds it, so the background work must have kept its own.
    EXPECT_EQ(revocation.header("authorization"), "Bearer id-1");
    // The entry leaves the pending list once the bridge's receipt has been handled, which needs
    // the event loop to run; having sent the request is not enough.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return parts.devices.pending.isEmpty(); },
                                                    std::chrono::seconds(10)));

    // The same account signing in again gets a new generation: the old context stays stale.
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    // The user is the same but the generation is not, and both must match. Otherwise a slow answer
    // from before the sign-out could change the new sign-in.
    EXPECT_FALSE(session->isCurrent(context));
}

// The pending revocation must be saved before the sign-in is given up, or the device would stay
// registered with nothing left to remind the program of it.
TEST_F(AccountSessionTest, ASignOutThatCannotSaveKeepsTheSignIn)
{
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    parts.devices.current = registeredRecord(QStringLiteral("user-1"), kSessionRequestID);
    // Makes the device store refuse to save, as a full disk might.
    parts.devices.failsSaving = true;
    await(session->signOut());
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->errorMessage(),
              QStringLiteral("Couldn’t save device sign-out. Your connection is paused. Try signing out again."));
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-1"));
    EXPECT_EQ(parts.lifecycle->statusMessage(), QStringLiteral("Sign in to connect Velmora."));
    // The sign-in is the sole request: with nothing saved, no revocation was sent either.
    EXPECT_EQ(server.requestCount(), 1);

    // An unregistered record is removed without a revocation, and with no authentication held no
    // revocation task starts.
    parts.devices.failsSaving = false;
    // Without a device ID the bridge has no registration to revoke, so the record goes without
    // leaving a pending entry.
    parts.devices.current->deviceID.reset();
    await(session->signOut());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_TRUE(parts.devices.pending.isEmpty());
    // The session is signed out by now. signOut() still retires the device record it finds and
    // leaves the revocation pending, since there is no token to send it with until someone signs
    // in.
    parts.devices.current = registeredRecord(QStringLiteral("user-1"), kSessionRequestID);
    await(session->signOut());
    EXPECT_EQ(parts.devices.pending.size(), 1);
}

// Calls the revocation directly with a made-up authentication, so no sign-in is needed and every
// request counted is its own.
TEST_F(AccountSessionTest, TheRevocationStopsAtTheFirstEntryItCannotRevoke)
{
    const VelmoraAccountAuthentication authentication = authenticationFor(QStringLiteral("user-1"), QStringLiteral("id-1"));
    // Replaces the pending list with the given request IDs, in order, all belonging to user-1.
    const auto queue = [&](QStringList ids) {
        parts.devices.pending.clear();
        for (const QString& id : ids)
            parts.devices.pending.append({QStringLiteral("user-1"), id});
    };
    // The first is one character shorter than the other two, which have 16 and fail on the dot and
    // the slash. A slash could change the meaning of a path or address it was put into.
    for (const QString& bad : {QString(15, u'r'), QStringLiteral("request.01234567"), QStringLiteral("request/01234567")}) {
        SCOPED_TRACE(bad.toStdString());
        // The good ID stands behind the bad one. That no request goes out shows that the run stops
        // at the bad entry and does not skip it.
        queue({bad, kSessionRequestID});
        const int before = server.requestCount();
        EXPECT_EQ(accountError(await(session->revokePendingDevices(authentication))), VelmoraAccountError::invalidResponse());
        EXPECT_EQ(server.requestCount(), before);
        // Both entries stay pending: an entry is dropped after a confirmed revocation, not for
        // being unreadable.
        EXPECT_EQ(parts.devices.pending.size(), 2);
    }
    queue({kSessionRequestID});
    // The bridge answers with status 200 and the right ID, but says the device was not revoked.
    // The receipt counts, not the status, so the entry stays for another try.
    server.enqueue(ScriptedReply::json(200, QStringLiteral(R"({"requestID":"%1","revoked":false})").arg(kSessionRequestID).toUtf8()));
    EXPECT_FALSE(await(session->revokePendingDevices(authentication)).has_value());
    EXPECT_EQ(parts.devices.pending.size(), 1);
}

// The check is made against the relay list the session holds, before the network is touched, so a
// refused case costs no request.
TEST_F(AccountSessionTest, OnlyAnActiveComputerRelayOfTheAccountIsRead)
{
    // Signed out there is no list to look in, and the answer is the same refusal as for a relay of
    // someone else.
    EXPECT_EQ(std::get<VelmoraRemoteComputerError>(await(session->remoteComputerSnapshot(kSessionTenant)).error()).kind,
              RemoteKind::accessDenied);
    // With a token that has an hour left, each read costs one request; an opaque one would add two
    // for the refresh and upset the counts.
    ASSERT_TRUE(signInAs(QStringLiteral("user-1"), freshToken()));
    const auto context = *session->currentContext();
    const QString mac = QString(64, u'a');
    struct Case {
        const char* name;
        VelmoraOwnedRelay row;
        bool qualifies;
    };
    // Without a platform a relay counts as a Mac's if it has a Mac ID. A Windows relay needs its
    // publisher ID and a Mac ID does not replace it. For a Mac an empty publisher ID spoils the
    // row although the Mac ID is there, so the fallback is for an absent value alone.
    const std::vector<Case> cases = {
        {"implied mac", relay(kSessionTenant, std::nullopt, mac, std::nullopt), true},
        {"no platform, no mac", relay(kSessionTenant, std::nullopt, std::nullopt, mac), false},
        {"windows publisher", relay(kSessionTenant, QStringLiteral("windows"), std::nullopt, mac), true},
        {"windows with only a mac", relay(kSessionTenant, QStringLiteral("windows"), mac, std::nullopt), false},
        {"linux", relay(kSessionTenant, QStringLiteral("linux"), mac, mac), false},
        {"mac with an empty publisher", relay(kSessionTenant, QStringLiteral("mac"), mac, QString()), false},
        {"inactive", relay(kSessionTenant, QStringLiteral("mac"), mac, mac, QStringLiteral("revoked")), false},
        {"another tenant", relay(QString(64, u'f'), QStringLiteral("mac"), mac, mac), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call replaces the whole list, so a case sees its own row and not those before it.
        // The context stays current, as nothing here signs in or out.
        ASSERT_TRUE(session->publishAccountLists(context, {c.row}, {}));
        const int before = server.requestCount();
        // A refused row should send nothing, so it gets no reply that could later answer another
        // case.
        if (c.qualifies)
            server.enqueue(ScriptedReply::json(200, batchAnswer(77)));
        const auto result = await(session->remoteComputerSnapshot(kSessionTenant));
        if (c.qualifies) {
            ASSERT_TRUE(result.has_value()) << describe(result.error());
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ((*result)->observedAt, 77);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(std::get<VelmoraRemoteComputerError>(result.error()).kind, RemoteKind::accessDenied);
        }
        EXPECT_EQ(server.requestCount(), before + (c.qualifies ? 1 : 0));
    }
}

// One signed-in session meets each kind of answer from the document store. The errors do not end
// the sign-in, which is why the cases can follow one another.
TEST_F(AccountSessionTest, TheStoreAnswersMapToSnapshotsAndErrors)
{
    const QString token = freshToken();
    ASSERT_TRUE(signInAs(QStringLiteral("user-1"), token));
    const auto context = *session->currentContext();
    // A relay that passes the ownership check, so that what a case returns comes from the store's
    // answer.
    ASSERT_TRUE(session->publishAccountLists(context, {relay(kSessionTenant, QStringLiteral("mac"), QString(64, u'a'), std::nullopt)}, {}));
    struct Case {
        const char* name;
        // Served in order. The number of replies is also the number of requests expected, so a
        // retry or a missing second read fails the case.
        std::vector<ScriptedReply> replies;
        std::optional<VelmoraRemoteComputerError> error;
        bool hasSnapshot = false;
    };
    const auto status = [](int code) { return ScriptedReply::json(code, "{}"); };
    const auto retry = [](const char* value) { return ScriptedReply::json(429, "{}").withHeader("Retry-After", value); };
    // A single document, as opposed to the batch's list of found and missing ones: its name is the
    // tenant's own path, with the state directly in its fields.
    const std::string single = R"({"name":")" + storeBase() + R"(","fields":{"latestState":{"mapValue":{"fields":{"generatedAtEpochSeconds":{"integerValue":"5"},"tasks":{"arrayValue":{"values":[]}}}}}}})";
    // Waiting times are kept between 30 and 300 seconds: 5 becomes 30, 1000 becomes 300 and 120
    // stays. A date, "1e2", "120.5" or no header at all gives 60, since just a plain whole number
    // is read. A 404 to the batch leads to a read of the single document, and a second 404 means
    // there is no snapshot, which is not an error.
    const std::vector<Case> cases = {
        {"401", {status(401)}, VelmoraRemoteComputerError::of(RemoteKind::accessDenied)},
        {"403", {status(403)}, VelmoraRemoteComputerError::of(RemoteKind::accessDenied)},
        {"retry 5", {retry("5")}, VelmoraRemoteComputerError::retryAfter(30)},
        {"retry 1000", {retry("1000")}, VelmoraRemoteComputerError::retryAfter(300)},
        {"retry 120", {retry("120")}, VelmoraRemoteComputerError::retryAfter(120)},
        {"retry date", {retry("Wed, 21 Oct 2026 07:28:00 GMT")}, VelmoraRemoteComputerError::retryAfter(60)},
        {"retry exponent", {retry("1e2")}, VelmoraRemoteComputerError::retryAfter(60)},
        {"retry fraction", {retry("120.5")}, VelmoraRemoteComputerError::retryAfter(60)},
        {"503 without header", {status(503)}, VelmoraRemoteComputerError::retryAfter(60)},
        {"204", {status(204)}, VelmoraRemoteComputerError::of(RemoteKind::unavailable)},
        {"redirect", {ScriptedReply::redirect(302, "https://elsewhere.example/")}, VelmoraRemoteComputerError::of(RemoteKind::unavailable)},
        {"not json", {ScriptedReply::json(200, "<html>")}, VelmoraRemoteComputerError::of(RemoteKind::invalidResponse)},
        {"404 then 404", {status(404), status(404)}, std::nullopt, false},
        {"404 then the document", {status(404), ScriptedReply::json(200, QByteArray::fromStdString(single))}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.requestCount();
        for (const ScriptedReply& reply : c.replies)
            server.enqueue(reply);
        const auto result = await(session->remoteComputerSnapshot(kSessionTenant));
        EXPECT_EQ(server.requestCount(), before + int(c.replies.size()));
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            ASSERT_TRUE(std::holds_alternative<VelmoraRemoteComputerError>(result.error())) << describe(result.error());
            // Compares the whole error, including the seconds to wait; a check of the kind alone
            // would let a wrong limit through.
            EXPECT_EQ(std::get<VelmoraRemoteComputerError>(result.error()), *c.error);
        } else {
            ASSERT_TRUE(result.has_value()) << describe(result.error());
            EXPECT_EQ(result->has_value(), c.hasSnapshot);
        }
    }
    // Index 0 is the sign-in, so index 1 is the read of the first case.
    const RecordedRequest& batch = server.requests()[1];
    EXPECT_EQ(batch.path, "/store/v1/projects/demo-test/databases/(default)/documents:batchGet");
    // The token from the sign-in itself, which shows that the read reused it and did not refresh
    // first.
    EXPECT_EQ(batch.header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_FALSE(batch.hasHeader("x-firebase-appcheck"));
}

// The read gets a good answer, but for an account that is signed out by then. Handing it over
// would show one account's data after the user has left it.
TEST_F(AccountSessionTest, AnAnswerAfterASignOutIsSuperseded)
{
    ASSERT_TRUE(signInAs(QStringLiteral("user-1"), freshToken()));
    ASSERT_TRUE(session->publishAccountLists(*session->currentContext(),
                                             {relay(kSessionTenant, QStringLiteral("mac"), QString(64, u'a'), std::nullopt)}, {}));
    server.enqueue(held(ScriptedReply::json(200, batchAnswer(9))));
    Running<Expected<std::optional<VelmoraRemoteComputerSnapshot>, VelmoraRemoteComputerReadError>> read;
    read.start(session->remoteComputerSnapshot(kSessionTenant));
    // The sign-in and the read. Without the wait the sign-out could come before the read has left,
    // and the test would prove something else.
    ASSERT_TRUE(server.waitForRequests(2));
    await(session->signOut());
    server.releaseHeld();
    // A reference into `read`, which must stay alive while the result is looked at.
    const auto& result = read.wait();
    ASSERT_FALSE(result.has_value());
    // The variant's account side is expected: the sign-in changed, while the store and the relay
    // did nothing wrong.
    ASSERT_TRUE(std::holds_alternative<VelmoraAccountFailure>(result.error()));
    EXPECT_EQ(*std::get<VelmoraAccountFailure>(result.error()).accountError(), VelmoraAccountError::of(Kind::operationSuperseded));
}

// Deletion runs in steps: refresh, bridge data, local clean-up, identity account. A failure at one
// of them must leave the account signed in so that the user can try again.
TEST_F(AccountSessionTest, DeletionKeepsTheSignInWhenAStepFails)
{
    ASSERT_TRUE(signInAs(QStringLiteral("user-1")));
    // Each deletion begins with a refresh, which takes these two answers. The refresh token is the
    // one already stored, so the later checks for "refresh-id-1" hold whether or not it is written
    // again.
    const auto refreshes = [&] {
        server.enqueue(ScriptedReply::json(200, R"({"refresh_token":"refresh-id-1","id_token":"id-1","user_id":"user-1"})"));
        server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"user-1","email":"user-1@example.com"}]})"));
    };

    // A refused receipt.
    refreshes();
    // Status 200 with `dataDeleted` false: the receipt's content decides, and the deletion stops
    // with no further reply needed.
    server.enqueue(ScriptedReply::json(200, R"({"dataDeleted":false,"retiredTenantIDs":[]})"));
    EXPECT_FALSE(await(session->deleteAccount()));
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->errorMessage(), QStringLiteral("Account data cleanup is incomplete. Your sign-in is preserved for retry."));

    // The local clean-up cannot save: the identity account is not deleted.
    parts.devices.current = registeredRecord(QStringLiteral("user-1"), kSessionRequestID);
    // The bridge has confirmed this time, so the failure falls between the remote data and the
    // identity account.
    parts.devices.failsSaving = true;
    refreshes();
    server.enqueue(ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})"));
    EXPECT_FALSE(await(session->deleteAccount()));
    EXPECT_EQ(session->userID(), QStringLiteral("user-1"));
    EXPECT_EQ(session->errorMessage(), VelmoraAccountFailure(VelmoraRelayLifecycleError::storage()).localizedDescription());
    // The relay side already reports the deletion even though the session has kept its sign-in, so
    // the two texts differ at this point.
    EXPECT_EQ(parts.lifecycle->statusMessage(), QStringLiteral("This account has been deleted."));
    // The identity account goes last. Deleted sooner, it would leave the user unable to sign in
    // and finish the clean-up.
    EXPECT_EQ(requestsTo("/identity/v1/accounts:delete"), 0);
    EXPECT_EQ(parts.storedRefreshToken(), QStringLiteral("refresh-id-1"));

    // Busy with another operation: nothing happens.
    parts.devices.failsSaving = false;
    // A held sign-in keeps the session busy for as long as the test needs.
    server.enqueue(held(ScriptedReply::json(200, signedIn(QStringLiteral("user-1"), QStringLiteral("id-1")))));
    Running<bool> signingIn;
    signingIn.start(session->signIn(QStringLiteral("user-1@example.com"), QStringLiteral("a password")));
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    const int before = server.requestCount();
    EXPECT_FALSE(await(session->deleteAccount()));
    // The refusal comes before the refresh, so not even a token request is sent.
    EXPECT_EQ(server.requestCount(), before);
    server.releaseHeld();
    // The sign-in that was under way is not disturbed by the refused deletion and ends normally.
    EXPECT_TRUE(signingIn.wait());

    // Success: no token, no identity, empty lists, the deleted status.
    ASSERT_TRUE(session->publishAccountLists(*session->currentContext(),
                                             {relay(kSessionTenant, QStringLiteral("mac"), QString(64, u'a'), std::nullopt)}, {}));
    // The full run takes four answers: two for the refresh, the bridge's receipt and the identity
    // service's reply.
    refreshes();
    server.enqueue(ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})"));
    server.enqueue(ScriptedReply::json(200, R"({"kind":"identitytoolkit#DeleteAccountResponse"})"));
    EXPECT_TRUE(await(session->deleteAccount()));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_FALSE(session->isBusy());
    // A relay was published just before, so the empty list shows that the deletion cleared it.
    EXPECT_TRUE(session->ownedRelays().isEmpty());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Your Velmora account has been deleted."));
    EXPECT_EQ(parts.storedRefreshToken(), QString());
    EXPECT_FALSE(parts.devices.current.has_value());
    // One call over the whole test, from the last try. The failed ones above added none.
    EXPECT_EQ(requestsTo("/identity/v1/accounts:delete"), 1);
}

// A reset may be overtaken by a sign-in. Its late success must not cover the newer operation's
// error with a message about an e-mail.
TEST_F(AccountSessionTest, APasswordResetThatReturnsAfterASignInBeganChangesNothing)
{
    server.enqueue(ScriptedReply::json(200, R"({"email":"a@example.com"})"));
    EXPECT_TRUE(await(session->sendPasswordReset(QStringLiteral(" a@example.com "))));
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Password reset email sent. Check your inbox."));
    EXPECT_FALSE(session->isBusy());

    server.enqueue(held(ScriptedReply::json(200, R"({"email":"a@example.com"})")));
    Running<bool> reset;
    reset.start(session->sendPasswordReset(QStringLiteral("a@example.com")));
    // The first reset and the held one. From here the session is busy with the second.
    ASSERT_TRUE(server.waitForRequests(2));
    // A second reset is turned away while one is running, with no reply used up. The sign-in below
    // is not: it takes over from the reset.
    EXPECT_FALSE(await(session->sendPasswordReset(QStringLiteral("a@example.com")))); // busy
    server.enqueue(ScriptedReply::json(400, R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})"));
    EXPECT_FALSE(await(session->signIn(QStringLiteral("a@example.com"), QStringLiteral("a password"))));
    // The text of the failed sign-in, kept for comparing once the reset's answer has arrived.
    const QString error = session->errorMessage();
    server.releaseHeld();
    EXPECT_FALSE(reset.wait());
    EXPECT_EQ(session->errorMessage(), error);
    // The first reset's message was cleared by what came after, and the held one did not bring it
    // back.
    EXPECT_EQ(session->statusMessage(), QString());
}

// The document store answers with something that is not HTTP at all, while the identity service
// works as usual.
TEST_F(AccountSessionTest, AReplyThatIsNoHTTPAnswerIsAnInvalidResponse)
{
    // A plain loopback listener that answers every connection with bytes that are not HTTP.
    QTcpServer garbage;
    ASSERT_TRUE(garbage.listen(QHostAddress::LocalHost));
    // Several connections can arrive behind one signal, so the loop takes them until none is left.
    QObject::connect(&garbage, &QTcpServer::newConnection, [&garbage] {
        while (QTcpSocket* socket = garbage.nextPendingConnection()) {
            // The socket is also the context object, so the connection ends when the socket is
            // destroyed and the captured pointer is not used afterwards.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // The first line is no HTTP status line, so the client has to give up on parsing
                // and cannot report a status. The disconnect takes effect after these bytes are
                // written.
                socket->write("SSH-2.0-OpenSSH_9.2\r\nnot an answer\r\n\r\n");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Just the document store's address is changed below, so the sign-in still goes to the HTTPS
    // server.
    VelmoraAccountClient client = loopbackClient(server);
    // The listener speaks no TLS, so plain HTTP has to be allowed for the loopback address.
    client.session.allowsPlainLoopback = true;
    client.configuration.documentStoreEndpoint =
        QUrl(QStringLiteral("http://127.0.0.1:%1/store").arg(garbage.serverPort()));
    // This session replaces the one from SetUp() and has neither a connect step nor an event sink.
    // A sign-in succeeds without them.
    session = parts.makeSession(std::move(client), std::nullopt, &clock);
    ASSERT_TRUE(signInAs(QStringLiteral("user-1"), freshToken()));
    ASSERT_TRUE(session->publishAccountLists(*session->currentContext(),
                                             {relay(kSessionTenant, QStringLiteral("mac"), QString(64, u'a'), std::nullopt)}, {}));
    const auto result = await(session->remoteComputerSnapshot(kSessionTenant));
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<VelmoraRemoteComputerError>(result.error())) << describe(result.error());
    EXPECT_EQ(std::get<VelmoraRemoteComputerError>(result.error()).kind, RemoteKind::invalidResponse);
    // A broken answer from the store says nothing about the account, so the sign-in stays.
    EXPECT_TRUE(session->isSignedIn());
}

// Google, Apple and Apple's web flow each end in the same steps as the password form: identity
// set, previous account passed to connect, errors shown.
TEST_F(AccountSessionTest, FederatedSignInsRunThroughTheSameCompletion)
{
    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("google-user"), QStringLiteral("id-g"))));
    EXPECT_TRUE(await(session->completeGoogleSignIn(QStringLiteral("google-token"), QStringLiteral("access"))));
    EXPECT_EQ(session->userID(), QStringLiteral("google-user"));
    EXPECT_EQ(server.requests().back().path, "/identity/v1/accounts:signInWithIdp");

    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("apple-user"), QStringLiteral("id-a"))));
    EXPECT_TRUE(await(session->performAppleSignIn(QStringLiteral("apple.jwt"), QStringLiteral("nonce"))));
    EXPECT_EQ(session->userID(), QStringLiteral("apple-user"));
    EXPECT_EQ(connects.back().previous, QStringLiteral("google-user"));

    // The web flow hands its credential to the exchange.
    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("web-user"), QStringLiteral("id-w"))));
    // The caller supplies the web flow as a function that returns an identity token and a nonce.
    // The session calls it and sends both on, so the test needs no browser.
    await(session->signInWithApple([] {
        return ready(VelmoraAccountSession::Result<std::pair<QString, QString>>(
            std::pair(QStringLiteral("web.jwt"), QStringLiteral("web-nonce"))));
    }));
    EXPECT_EQ(session->userID(), QStringLiteral("web-user"));
    // The nonce must reach the service unchanged, as it ties the identity token to this one
    // sign-in.
    EXPECT_TRUE(bodyObject(server.requests().back()).at("postBody").as_string().ends_with("nonce=web-nonce"));

    // A web flow that fails puts the previous account back and shows the failure.
    await(session->signInWithApple([] {
        return ready(VelmoraAccountSession::Result<std::pair<QString, QString>>(
            unexpected(VelmoraAccountFailure(VelmoraAccountError::service(QStringLiteral("Apple sign-in was closed."))))));
    }));
    // The session set the account aside when the flow began, and brings it back although no
    // request to the identity service was made.
    EXPECT_EQ(session->userID(), QStringLiteral("web-user"));
    EXPECT_EQ(session->errorMessage(), QStringLiteral("Apple sign-in was closed."));

    // While another operation is busy the web flow does nothing at all.
    server.enqueue(held(ScriptedReply::json(200, signedIn(QStringLiteral("user-1"), QStringLiteral("id-1")))));
    Running<bool> signingIn;
    signingIn.start(session->signIn(QStringLiteral("user-1@example.com"), QStringLiteral("a password")));
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    // Shows whether the flow was started. In the program that would open a browser page while
    // another sign-in is still running.
    bool asked = false;
    await(session->signInWithApple([&asked] {
        asked = true;
        return ready(VelmoraAccountSession::Result<std::pair<QString, QString>>(std::pair(QString(), QString())));
    }));
    EXPECT_FALSE(asked);
    server.releaseHeld();
    EXPECT_TRUE(signingIn.wait());
    // The refused flow leaves no message, and the earlier "closed" text went when the new sign-in
    // began.
    EXPECT_EQ(session->errorMessage(), QString());
}

// The two buttons do not know the session itself; they work through the host, which passes state
// and errors on. The test checks that what they report arrives in the session.
TEST_F(AccountSessionTest, TheGoogleAndAppleButtonsReportThroughTheSession)
{
    VelmoraAccountSignInHost host(*session);

    // Without a window neither browser flow starts, and the session shows why.
    VelmoraGoogleSignInPresenter google;
    google.qaConfiguration = std::nullopt;
    google.present(host);
    EXPECT_EQ(session->errorMessage(), VelmoraGoogleSignInPresenter::noWindowText());
    // Cleared through the host, so the text checked next can come from the Apple button alone.
    host.setErrorMessage(QString());
    VelmoraMacDirectAppleSignIn::start(host);
    EXPECT_EQ(session->errorMessage(), VelmoraAccountFailure(VelmoraAccountError::invalidResponse()).localizedDescription());
    // No flow object is left behind after the failed start; one still registered could stand in
    // the way of the next try.
    EXPECT_EQ(VelmoraMacDirectAppleSignIn::current(), nullptr);
    EXPECT_EQ(server.requestCount(), 0);

    // Google's tokens end in the session's own sign-in.
    server.enqueue(ScriptedReply::json(200, signedIn(QStringLiteral("google-user"), QStringLiteral("id-g"))));
    // Handing over the tokens directly replaces the browser part of the flow, which cannot run
    // here.
    EXPECT_TRUE(await(host.completeGoogleSignIn(QStringLiteral("google-token"), QStringLiteral("access"))));
    EXPECT_EQ(session->userID(), QStringLiteral("google-user"));
    EXPECT_EQ(session->errorMessage(), QString());

    // While the session is busy the Apple button does nothing.
    server.enqueue(held(ScriptedReply::json(200, signedIn(QStringLiteral("user-1"), QStringLiteral("id-1")))));
    Running<bool> signingIn;
    signingIn.start(session->signIn(QStringLiteral("user-1@example.com"), QStringLiteral("a password")));
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    // The host reads the session's own state, so a sign-in begun elsewhere blocks the button as
    // well.
    EXPECT_TRUE(host.isBusy());
    VelmoraMacDirectAppleSignIn::start(host);
    EXPECT_EQ(VelmoraMacDirectAppleSignIn::current(), nullptr);
    // Unlike the start without a window, a press while busy shows no error, as it would cover the
    // state of the running sign-in.
    EXPECT_EQ(session->errorMessage(), QString());
    server.releaseHeld();
    EXPECT_TRUE(signingIn.wait());
    // The host follows the session back to idle with no call of its own.
    EXPECT_FALSE(host.isBusy());
}
