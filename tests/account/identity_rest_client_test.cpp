// The identity REST calls against the loopback HTTPS server: the requests as the identity service
// expects them, the answers the client accepts, the isolated QA rules, the account deletion's order
// and refusals, and what never leaves the machine.
#include "account_test_support.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;
using Authentication = VelmoraAccountAuthentication;

namespace {

// A password sign-in answer with no isNewUser field, which the client reads as false. Fields that
// the tests do not look at, such as kind, must not disturb the reading. The user ID is user-1,
// which matters in the isolated QA test.
const QByteArray kSignedIn =
    R"({"kind":"identitytoolkit#VerifyPasswordResponse","localId":"user-1","email":"a@example.com",)"
    R"("idToken":"id-1","refreshToken":"refresh-1","expiresIn":"3600"})";

QString text(const boost::json::object& object, const char* key)
{
    const boost::json::value* value = object.if_contains(key);
    return value && value->is_string() ? QString::fromUtf8(value->get_string().c_str()) : QStringLiteral("<none>");
}

// The identity, token and bridge endpoints share one loopback server, and the tests tell them
// apart by path: /identity/v1, /token/v1 and /v1/account. Replies are queued in the order in which
// the client will ask, and requestCount covers all three endpoints together.
class IdentityRestClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        client = loopbackClient(server);
        // Timeouts follow the manual clock from here on, so a test decides when a minute has
        // passed and a slow machine cannot cause a timeout.
        client.session.scheduler = &scheduler;
    }

    // Switches the client to the isolated QA rules with one approved account. The account is given
    // by its user ID, not its address, and is stored as the hex SHA-256 of the ID's UTF-8 bytes,
    // so an answer is approved when its localId hashes to the same text.
    void activateQA(const QString& approvedAccount)
    {
        VelmoraQAConfiguration qa;
        qa.namespace_ = QStringLiteral("fixture");
        qa.expectedAccountHash = sha256Hex(approvedAccount.toUtf8());
        qa.endpoint = server.baseUrl();
        client.qaConfiguration = qa;
    }

    LoopbackHttpsServer server;
    ManualClock clock;
    // Built from the clock, so the clock must be declared first. The client keeps a raw pointer to
    // this scheduler, and being declared last it is destroyed first.
    ManualScheduler scheduler{clock};
    VelmoraAccountClient client;
};

// The key is fully decoded before it is compared with the configured one, so percent-encoding in
// the URL does not count as a difference.
QString queryKey(const RecordedRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
}

} // namespace

TEST_F(IdentityRestClientTest, PasswordSignInPostsTheCredentialsAndReadsTheAuthentication)
{
    server.enqueue(ScriptedReply::json(200, kSignedIn));
    // The quote has to be escaped in the JSON body, and the plus must stay a plus there. The check
    // further down reads the parsed body, so it compares the password as the service would see it.
    const auto result = await(client.signIn(QStringLiteral("a@example.com"), QStringLiteral("pa\"ss+word")));
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    // The extra parentheses are needed: without them the preprocessor would split the braced value
    // at its comma into two macro arguments.
    EXPECT_EQ(result->identity, (VelmoraAccountIdentity{QStringLiteral("user-1"), QStringLiteral("a@example.com")}));
    EXPECT_EQ(result->idToken.reveal(), QStringLiteral("id-1"));
    EXPECT_EQ(result->refreshToken.reveal(), QStringLiteral("refresh-1"));
    EXPECT_FALSE(result->isNewUser);

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/identity/v1/accounts:signInWithPassword");
    // The key is the only query item, and it arrives intact.
    EXPECT_EQ(queryKey(request), client.configuration.apiKey);
    EXPECT_FALSE(request.query.contains('&'));
    EXPECT_EQ(request.header("content-type"), "application/json");
    // No attestation token was set on the session, so the header is left out and not sent empty.
    EXPECT_FALSE(request.hasHeader("x-firebase-appcheck"));
    EXPECT_FALSE(request.hasHeader("authorization"));
    const boost::json::object body = bodyObject(request);
    EXPECT_EQ(text(body, "email"), QStringLiteral("a@example.com"));
    EXPECT_EQ(text(body, "password"), QStringLiteral("pa\"ss+word"));
    // This check is fatal because at() throws when the key is missing. The comparison below is
    // with a JSON boolean, so the string "true" would not pass.
    ASSERT_TRUE(body.contains("returnSecureToken"));
    EXPECT_EQ(body.at("returnSecureToken"), boost::json::value(true));
}

TEST_F(IdentityRestClientTest, AnAttestationTokenGoesIntoItsHeader)
{
    // The session holds a function that returns an optional token, not the token itself. Here it
    // gives a value, and that value has to arrive unchanged in the header.
    client.session.attestationToken = [] { return std::optional<QString>(QStringLiteral("attest-1")); };
    server.enqueue(ScriptedReply::json(200, kSignedIn));
    ASSERT_TRUE(await(client.signUp(QStringLiteral("a@example.com"), QStringLiteral("password-1"))).has_value());
    EXPECT_EQ(server.requests()[0].header("x-firebase-appcheck"), "attest-1");
    EXPECT_EQ(server.requests()[0].path, "/identity/v1/accounts:signUp");
}

TEST_F(IdentityRestClientTest, SignInAnswersAreReadStrictly)
{
    struct Case {
        QByteArray body;
        std::optional<bool> isNewUser; // nothing: invalidResponse
    };
    // Each body comes with status 200, so the body alone decides. The unknown field "x" is
    // ignored. The refused rows lack the email, lack the refresh token, have a number as localId,
    // have a string as isNewUser, are not JSON, or are empty.
    const std::vector<Case> cases = {
        {R"({"localId":"u","email":"e","idToken":"i","refreshToken":"r","isNewUser":true})", true},
        {R"({"localId":"u","email":"e","idToken":"i","refreshToken":"r","isNewUser":false,"x":[1]})", false},
        {R"({"localId":"u","idToken":"i","refreshToken":"r"})", std::nullopt},
        {R"({"localId":"u","email":"e","idToken":"i"})", std::nullopt},
        {R"({"localId":7,"email":"e","idToken":"i","refreshToken":"r"})", std::nullopt},
        {R"({"localId":"u","email":"e","idToken":"i","refreshToken":"r","isNewUser":"yes"})", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        server.enqueue(ScriptedReply::json(200, c.body));
        const auto result = await(client.signInWithGoogle(QStringLiteral("google-id-token"), QStringLiteral("access")));
        // This tests whether an expectation exists, not what it is. The second row holds false,
        // and it still takes the success branch.
        if (c.isNewUser) {
            ASSERT_TRUE(result.has_value()) << c.body.toStdString();
            EXPECT_EQ(result->isNewUser, *c.isNewUser);
        } else {
            EXPECT_EQ(accountError(result), VelmoraAccountError::invalidResponse()) << c.body.toStdString();
        }
    }
}

TEST_F(IdentityRestClientTest, FailedAnswersComeBackAsAccountErrors)
{
    // The code sits in error.message, inside an object. The bridge reports its errors differently,
    // with a plain string under "error".
    server.enqueue(ScriptedReply::json(400, R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})"));
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("a@example.com"), QStringLiteral("wrong")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    // A redirect is not followed: the password is never sent anywhere else.
    server.enqueue(ScriptedReply::redirect(307, server.url(u"/elsewhere").toEncoded()));
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")))),
              VelmoraAccountError::service(QStringLiteral("The account service is unavailable. Please try again.")));
    // Two sign-ins make two requests. A 307 asks for the same method and body at the new address,
    // so following it would have sent the password again and made a third.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(IdentityRestClientTest, FederatedSignInNamesTheProviderAndEncodesTheToken)
{
    // One answer for each of the two sign-ins below, used in order.
    server.enqueue(ScriptedReply::json(200, kSignedIn));
    server.enqueue(ScriptedReply::json(200, kSignedIn));
    ASSERT_TRUE(await(client.signInWithGoogle(QStringLiteral("tok+en&x=1"), QStringLiteral("google-access"))).has_value());
    ASSERT_TRUE(await(client.signInWithApple(QStringLiteral("apple.jwt"), QStringLiteral("raw+nonce"))).has_value());

    const boost::json::object google = bodyObject(server.requests()[0]);
    EXPECT_EQ(server.requests()[0].path, "/identity/v1/accounts:signInWithIdp");
    // postBody is a form inside a JSON string, so the token is percent-encoded first. In
    // tok+en&x=1 the plus becomes %2B, the ampersand %26 and the equals sign %3D. Sent raw, the
    // ampersand would end the token after "tok+en" and start a field called x.
    EXPECT_EQ(text(google, "postBody"), QStringLiteral("id_token=tok%2Ben%26x%3D1&providerId=google.com"));
    EXPECT_EQ(text(google, "requestUri"), QStringLiteral("https://demo-test.firebaseapp.com/__/auth/handler"));
    EXPECT_EQ(google.at("returnSecureToken"), boost::json::value(true));
    EXPECT_EQ(google.at("returnIdpCredential"), boost::json::value(false));
    // Outside isolated QA the field is left out altogether. The QA test expects it to be present
    // and false.
    EXPECT_FALSE(google.contains("autoCreate"));
    // The access token is a parameter of the call, but it does not go into the request.
    EXPECT_FALSE(server.requests()[0].body.contains("google-access"));

    const boost::json::object apple = bodyObject(server.requests()[1]);
    // Apple's form has a third field for the nonce, encoded in the same way: raw+nonce becomes
    // raw%2Bnonce.
    EXPECT_EQ(text(apple, "postBody"), QStringLiteral("id_token=apple.jwt&providerId=apple.com&nonce=raw%2Bnonce"));
}

TEST_F(IdentityRestClientTest, IsolatedQARefusesWhatMustNotReachItsAccounts)
{
    activateQA(QStringLiteral("approved-user"));
    const QString refusal = QStringLiteral("This operation is unavailable in isolated delivery QA.");
    // This is the approved account, and its deletion is refused all the same: the refusal depends
    // on the operation, not on who asks.
    const Authentication authentication = authenticationFor(QStringLiteral("approved-user"), QStringLiteral("id"));
    EXPECT_EQ(accountError(await(client.signUp(QStringLiteral("a@example.com"), QStringLiteral("password-1")))),
              VelmoraAccountError::service(refusal));
    EXPECT_EQ(accountError(await(client.signInWithApple(QStringLiteral("t"), QStringLiteral("n")))),
              VelmoraAccountError::service(refusal));
    EXPECT_EQ(accountError(await(client.sendPasswordReset(QStringLiteral("a@example.com")))),
              VelmoraAccountError::service(refusal));
    EXPECT_EQ(accountError(await(client.deleteAccount(authentication))), VelmoraAccountError::service(refusal));
    // All four refusals come before the network is used. This count also fixes the request
    // positions used further down.
    EXPECT_EQ(server.requestCount(), 0);

    // Password sign-in checks the account; Google sign-in runs but never creates an account.
    server.enqueue(ScriptedReply::json(200, kSignedIn));
    // The service accepts the password, but the answer names user-1, whose hash is not the
    // approved one. The client can check this only after the answer, so a request has been sent.
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")))),
              VelmoraAccountError::service(QStringLiteral("Select the approved QA account. No account data was connected.")));
    // The replacement works on a copy, as the shared answer is const. Now localId is
    // approved-user, and the same credentials are accepted.
    server.enqueue(ScriptedReply::json(200, QByteArray(kSignedIn).replace("user-1", "approved-user")));
    EXPECT_TRUE(await(client.signIn(QStringLiteral("a@example.com"), QStringLiteral("pw"))).has_value());
    server.enqueue(ScriptedReply::json(200, kSignedIn));
    // The answer names user-1 again, and this call still succeeds: the comparison with the
    // approved account that stops a password sign-in does not stop a Google one here.
    EXPECT_TRUE(await(client.signInWithGoogle(QStringLiteral("t"), QStringLiteral("a"))).has_value());
    // Position 2, because the four refused calls sent nothing and the two password sign-ins took
    // positions 0 and 1.
    const boost::json::object google = bodyObject(server.requests()[2]);
    ASSERT_TRUE(google.contains("autoCreate"));
    EXPECT_EQ(google.at("autoCreate"), boost::json::value(false));
}

TEST_F(IdentityRestClientTest, AnUnusableConfigurationOrEndpointSendsNothing)
{
    using Call = std::function<VelmoraAccountError(const VelmoraAccountClient&)>;
    const Authentication authentication = authenticationFor(QStringLiteral("u"), QStringLiteral("id"));
    // Each network operation of the client is reduced to the error it returns, so that one loop
    // can run them all. The arguments are dummies, as no call should get far enough to use them.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"sign-in", [](const auto& c) { return accountError(await(c.signIn(QStringLiteral("e"), QStringLiteral("p")))); }},
        {"sign-up", [](const auto& c) { return accountError(await(c.signUp(QStringLiteral("e"), QStringLiteral("p")))); }},
        {"google", [](const auto& c) { return accountError(await(c.signInWithGoogle(QStringLiteral("t"), QStringLiteral("a")))); }},
        {"apple", [](const auto& c) { return accountError(await(c.signInWithApple(QStringLiteral("t"), QStringLiteral("n")))); }},
        {"reset", [](const auto& c) { return accountError(await(c.sendPasswordReset(QStringLiteral("e")))); }},
        {"refresh", [](const auto& c) { return accountError(await(c.refresh(QStringLiteral("r")))); }},
        {"delete", [&](const auto& c) { return accountError(await(c.deleteAccount(authentication))); }},
    };
    // Each entry spoils one aspect of a working configuration. An API key that is still a template
    // marker counts as missing, just like an empty project ID.
    const std::vector<std::pair<const char*, std::function<void(VelmoraAccountClient&)>>> breakages = {
        {"placeholder key", [](auto& c) { c.configuration.apiKey = QStringLiteral("__API_KEY__"); }},
        {"no project", [](auto& c) { c.configuration.projectID.clear(); }},
        {"plain http identity endpoints",
         [](auto& c) {
             c.configuration.identityEndpoint.setScheme(QStringLiteral("http"));
             // Both endpoints are changed because a refresh begins at the token endpoint, while
             // the other identity calls go to the identity endpoint.
             c.configuration.tokenEndpoint.setScheme(QStringLiteral("http"));
         }},
    };
    for (const auto& [breakage, breakIt] : breakages) {
        // A new copy for each breakage, so that they do not add up and each refusal has one cause.
        VelmoraAccountClient broken = client;
        breakIt(broken);
        for (const auto& [name, call] : calls) {
            // Converted to std::string because == on two const char pointers compares addresses,
            // not text. Of the 21 combinations this leaves out one.
            if (std::string(breakage) == "plain http identity endpoints" && std::string(name) == "delete")
                continue; // deletion meets the bridge first; its endpoint is checked below
            EXPECT_EQ(call(broken), VelmoraAccountError::notConfigured()) << breakage << ", " << name;
        }
    }
    EXPECT_EQ(server.requestCount(), 0);

    // Plain http is taken only from a loopback host, and only where the session allows it.
    LoopbackHttpsServer plain({LoopbackHttpsServer::Transport::PlainHttp});
    // Only the identity endpoint moves to the plain server, which is enough because a password
    // sign-in makes a single request there.
    VelmoraAccountClient overHttp = client;
    overHttp.configuration.identityEndpoint = plain.url(u"/identity");
    EXPECT_EQ(accountError(await(overHttp.signIn(QStringLiteral("e"), QStringLiteral("p")))), VelmoraAccountError::notConfigured());
    overHttp.session.allowsPlainLoopback = true;
    plain.enqueue(ScriptedReply::json(200, kSignedIn));
    EXPECT_TRUE(await(overHttp.signIn(QStringLiteral("e"), QStringLiteral("p"))).has_value());
    // allowsPlainLoopback is still on, but example.com is not a loopback host, so the permission
    // does not cover it.
    overHttp.configuration.identityEndpoint = QUrl(QStringLiteral("http://example.com/identity"));
    EXPECT_EQ(accountError(await(overHttp.signIn(QStringLiteral("e"), QStringLiteral("p")))), VelmoraAccountError::notConfigured());
    // Of the three sign-ins only the middle one reached the plain server.
    EXPECT_EQ(plain.requestCount(), 1);
}

TEST_F(IdentityRestClientTest, RefreshSendsAnEncodedFormThenLooksTheUserUp)
{
    // The first of two answers. It has the new tokens and the user ID but no email, which is why a
    // lookup has to follow.
    server.enqueue(ScriptedReply::json(200, R"({"access_token":"id-2","expires_in":"3600","token_type":"Bearer",)"
                                            R"("refresh_token":"refresh-2","id_token":"id-2","user_id":"user-1"})"));
    // The lookup adds the email. Its localId has to match the user_id above before the two answers
    // are joined into one identity.
    server.enqueue(ScriptedReply::json(200, R"({"users":[{"localId":"user-1","email":"a@example.com","x":1}]})"));
    const auto result = await(client.refresh(QStringLiteral("old+token&grant_type=password=")));
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->identity, (VelmoraAccountIdentity{QStringLiteral("user-1"), QStringLiteral("a@example.com")}));
    EXPECT_EQ(result->idToken.reveal(), QStringLiteral("id-2"));
    // The refresh token from the answer replaces the one that was passed in, so a caller has to
    // store the new one.
    EXPECT_EQ(result->refreshToken.reveal(), QStringLiteral("refresh-2"));
    EXPECT_FALSE(result->isNewUser);

    ASSERT_EQ(server.requestCount(), 2);
    const RecordedRequest& token = server.requests()[0];
    EXPECT_EQ(token.path, "/token/v1/token");
    EXPECT_EQ(queryKey(token), client.configuration.apiKey);
    EXPECT_EQ(token.header("content-type"), "application/x-www-form-urlencoded");
    // The old token contains a plus, an ampersand and two equals signs. Unencoded, it would be cut
    // off at the ampersand and add a second grant_type with the value "password=". Encoded, it
    // stays one value in a form of two fields.
    EXPECT_EQ(token.body, "grant_type=refresh_token&refresh_token=old%2Btoken%26grant_type%3Dpassword%3D");
    const RecordedRequest& lookup = server.requests()[1];
    EXPECT_EQ(lookup.path, "/identity/v1/accounts:lookup");
    // The lookup uses the identity token just received, so it can be sent only after the token
    // answer has been read.
    EXPECT_EQ(text(bodyObject(lookup), "idToken"), QStringLiteral("id-2"));
}

TEST_F(IdentityRestClientTest, RefreshRefusesALookupOfAnotherUserOrOfNoUser)
{
    const QByteArray refreshed = R"({"refresh_token":"r2","id_token":"i2","user_id":"user-1"})";
    // In order: another user, an empty list, no list at all, and the right user without an email.
    // Each of them is a success by status, so the client has to find the problem in the body.
    const std::vector<QByteArray> lookups = {
        R"({"users":[{"localId":"user-2","email":"b@example.com"}]})",
        R"({"users":[]})",
        R"({})",
        R"({"users":[{"localId":"user-1"}]})",
    };
    for (const QByteArray& lookup : lookups) {
        // Each round needs both answers, since the token exchange succeeds and the lookup after it
        // is what gets refused.
        server.enqueue(ScriptedReply::json(200, refreshed));
        server.enqueue(ScriptedReply::json(200, lookup));
        EXPECT_EQ(accountError(await(client.refresh(QStringLiteral("r")))), VelmoraAccountError::invalidResponse())
            << lookup.toStdString();
    }
    // A token answer without the user gives up before the lookup.
    const int before = server.requestCount();
    server.enqueue(ScriptedReply::json(200, R"({"refresh_token":"r2","id_token":"i2"})"));
    EXPECT_EQ(accountError(await(client.refresh(QStringLiteral("r")))), VelmoraAccountError::invalidResponse());
    // One more request and not two: without a user_id there is nothing to compare a lookup with.
    EXPECT_EQ(server.requestCount(), before + 1);
}

TEST_F(IdentityRestClientTest, PasswordResetAsksForAResetCode)
{
    server.enqueue(ScriptedReply::json(200, R"({"email":"a@example.com"})"));
    // Success carries no data. What matters is the request, where requestType is what makes this a
    // password reset.
    ASSERT_TRUE(await(client.sendPasswordReset(QStringLiteral("a@example.com"))).has_value());
    const boost::json::object body = bodyObject(server.requests()[0]);
    EXPECT_EQ(server.requests()[0].path, "/identity/v1/accounts:sendOobCode");
    EXPECT_EQ(text(body, "requestType"), QStringLiteral("PASSWORD_RESET"));
    EXPECT_EQ(text(body, "email"), QStringLiteral("a@example.com"));
}

TEST_F(IdentityRestClientTest, ARequestThatNeverGetsAnAnswerTimesOutAfterAMinute)
{
    server.enqueue(ScriptedReply::neverAnswered());
    velmora::testing::Running<VelmoraAccountClient::Result<Authentication>> running;
    // Started without waiting for the result. The limit is reached only when this test moves the
    // clock, so waiting here would not end.
    running.start(client.signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    // The clock must not move before the request has reached the server, or the test would not be
    // about a missing answer.
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(std::chrono::seconds(59));
    // The event loop runs for a short real time, so that a timeout firing too early would be
    // delivered and seen by the check below.
    velmora::testing::runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(running.done());
    // 59 seconds and 1 second make 60, the point at which the request has to give up.
    clock.advance(std::chrono::seconds(1));
    const auto& result = running.wait();
    ASSERT_FALSE(result.has_value());
    // transportError() gives a pointer, which the next check dereferences. The ASSERT stops the
    // test first if the failure is of another kind.
    ASSERT_NE(result.error().transportError(), nullptr);
    EXPECT_EQ(result.error().transportError()->kind, VelmoraAccountTransportError::Kind::timedOut);
}

// ---- account deletion ----

namespace {

// Builds the bridge's answer by hand. For true with the tenants a and b it gives
// {"dataDeleted":true,"retiredTenantIDs":["a","b"]}, and for no tenants an empty list. Nothing is
// escaped, so the IDs must be Latin-1 without quotes or backslashes.
QByteArray receipt(bool deleted, const QStringList& tenants)
{
    QByteArray list;
    for (const QString& tenant : tenants)
        list += (list.isEmpty() ? "\"" : ",\"") + tenant.toLatin1() + "\"";
    return QByteArray(R"({"dataDeleted":)") + (deleted ? "true" : "false") + R"(,"retiredTenantIDs":[)" + list + "]}";
}

} // namespace

TEST_F(IdentityRestClientTest, DeletionClearsTheBridgeDataThenTheIdentityAccount)
{
    client.session.attestationToken = [] { return std::optional<QString>(QStringLiteral("attest")); };
    // The receipt is queued before the identity answer because the client asks in that order. With
    // no retired tenants no clean-up step is needed, and the call passes none.
    server.enqueue(ScriptedReply::json(200, receipt(true, {})));
    server.enqueue(ScriptedReply::json(200, R"({"kind":"identitytoolkit#DeleteAccountResponse"})"));
    const auto result = await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id-9"))));
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();

    ASSERT_EQ(server.requestCount(), 2);
    const RecordedRequest& data = server.requests()[0];
    EXPECT_EQ(data.method, "DELETE");
    EXPECT_EQ(data.path, "/v1/account/data");
    // The identity API key is a query item in the other calls. The request to the bridge carries
    // no query, so the key does not go there.
    EXPECT_FALSE(data.hasQuery);
    EXPECT_EQ(data.header("authorization"), "Bearer id-9");
    EXPECT_EQ(data.header("content-type"), "application/json");
    EXPECT_EQ(data.header("x-firebase-appcheck"), "attest");
    EXPECT_FALSE(data.hasHeader("x-velmora-publisher-platforms"));
    EXPECT_TRUE(data.body.isEmpty());
    const RecordedRequest& identity = server.requests()[1];
    EXPECT_EQ(identity.path, "/identity/v1/accounts:delete");
    // The token that the bridge got in its authorization header goes into the body here, so both
    // steps act for the same signed-in user.
    EXPECT_EQ(text(bodyObject(identity), "idToken"), QStringLiteral("id-9"));
}

TEST_F(IdentityRestClientTest, ARefusedReceiptKeepsTheIdentityAccount)
{
    const QString tenant(64, u'a');
    QStringList tooMany;
    for (int i = 0; i < 129; ++i)
        tooMany << QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    const QString incomplete = QStringLiteral("Account data cleanup is incomplete. Your sign-in is preserved for retry.");
    // Each receipt breaks one rule: the data is not deleted, there are too many tenants, an ID has
    // 63 characters, an ID has an uppercase digit, or an ID appears twice. The uppercase one is 63
    // + 1 = 64 characters long, so its length is not what gets it refused.
    const std::vector<QByteArray> receipts = {
        receipt(false, {}),
        receipt(true, tooMany),
        receipt(true, {QString(63, u'a')}),
        receipt(true, {QString(63, u'a') + u'F'}),
        receipt(true, {tenant, tenant}),
    };
    bool cleaned = false;
    // The lambda is a coroutine with a reference capture. It is kept in a named variable because
    // the captures live in the lambda object, which must last as long as the running coroutine.
    const VelmoraAccountClient::Cleanup cleanup = [&](VelmoraAccountDeletionReceipt) -> QCoro::Task<VelmoraAccountClient::Result<void>> {
        cleaned = true;
        co_return {};
    };
    for (const QByteArray& body : receipts) {
        const int before = server.requestCount();
        server.enqueue(ScriptedReply::json(200, body));
        // A working clean-up is passed, so a missing one cannot be the reason for the refusal. The
        // receipt has to be judged before the clean-up is called.
        EXPECT_EQ(accountError(await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id")), cleanup))),
                  VelmoraAccountError::service(incomplete));
        EXPECT_EQ(server.requestCount(), before + 1) << "accounts:delete must not follow";
    }
    // The clean-up must not see a refused receipt, as it would act on tenant IDs that failed the
    // checks.
    EXPECT_FALSE(cleaned);

    // Other failures of the data deletion: the bridge's own error shape, a missing key.
    server.enqueue(ScriptedReply::json(503, R"({"error":"maintenance"})"));
    // The bridge puts a plain string under "error". The user gets a general message, and the
    // bridge's word "maintenance" does not appear in it.
    EXPECT_EQ(accountError(await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id"))))),
              VelmoraAccountError::service(QStringLiteral("Velmora couldn’t finish that. Try again.")));
    server.enqueue(ScriptedReply::json(200, R"({"dataDeleted":true})"));
    // An absent tenant list is not read as an empty one. The answer counts as malformed, which
    // gives a different error from a receipt that breaks a rule.
    EXPECT_EQ(accountError(await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id"))))),
              VelmoraAccountError::invalidResponse());
    // A bridge URL with a path is not a plain origin: nothing is sent.
    const int before = server.requestCount();
    // A copy is changed, so the fixture's client keeps its working bridge URL.
    VelmoraAccountClient withPath = client;
    withPath.configuration.bridgeURL = server.url(u"/api");
    EXPECT_EQ(accountError(await(withPath.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id"))))),
              VelmoraAccountError::notConfigured());
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(IdentityRestClientTest, RetiredTenantsNeedTheLocalCleanupBeforeTheIdentityAccountGoes)
{
    // Two well-formed, distinct IDs, so the receipt passes its checks and the result depends on
    // the clean-up alone.
    const QStringList tenants = {QString(64, u'a'), QString(64, u'b')};
    // Without a clean-up step the identity account stays.
    server.enqueue(ScriptedReply::json(200, receipt(true, tenants)));
    EXPECT_EQ(accountError(await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id"))))),
              VelmoraAccountError::service(QStringLiteral(
                  "Account data is deleted, but local device cleanup is incomplete. Sign-in is preserved for retry.")));
    // The receipt was accepted, but the client stopped before accounts:delete. The sign-in has to
    // survive, because a retry needs its token.
    EXPECT_EQ(server.requestCount(), 1);

    // A failing clean-up ends the deletion with its own error.
    server.enqueue(ScriptedReply::json(200, receipt(true, tenants)));
    const VelmoraAccountClient::Cleanup failing = [](VelmoraAccountDeletionReceipt) -> QCoro::Task<VelmoraAccountClient::Result<void>> {
        co_return unexpected(VelmoraRelayLifecycleError::storage());
    };
    const auto failed = await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id")), failing));
    ASSERT_FALSE(failed.has_value());
    // The storage error comes back as the clean-up returned it, not turned into an account service
    // error, so the caller can see which part failed.
    EXPECT_EQ(failed.error(), VelmoraAccountFailure(VelmoraRelayLifecycleError::storage()));
    // One request for each of the two deletions so far. Each attempt begins again with the bridge,
    // even though an earlier one had already received a receipt.
    EXPECT_EQ(server.requestCount(), 2);

    // A clean-up that succeeds sees the receipt; then the identity account goes.
    server.enqueue(ScriptedReply::json(200, receipt(true, tenants)));
    // Only this attempt gets as far as the identity service, so only here is a second answer
    // queued.
    server.enqueue(ScriptedReply::json(200, "{}"));
    QStringList seen;
    const VelmoraAccountClient::Cleanup cleanup = [&](VelmoraAccountDeletionReceipt r) -> QCoro::Task<VelmoraAccountClient::Result<void>> {
        seen = r.retiredTenantIDs;
        co_return {};
    };
    EXPECT_TRUE(await(client.deleteAccount(authenticationFor(QStringLiteral("u"), QStringLiteral("id")), cleanup)).has_value());
    // The IDs reach the clean-up complete and in the order of the receipt.
    EXPECT_EQ(seen, tenants);
    // One request from each of the first two attempts and two from this one. The identity deletion
    // is therefore the last, at position 3.
    ASSERT_EQ(server.requestCount(), 4);
    EXPECT_EQ(server.requests()[3].path, "/identity/v1/accounts:delete");
}
