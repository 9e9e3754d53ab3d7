// Google sign-in against loopback fakes of Google's authorization and token endpoints and of the
// identity service, with a test browser that follows the authorization page to the loopback
// redirect.

#include "VelmoraRelay/account/velmora_google_sign_in.h"
#include "VelmoraRelay/account/velmora_google_sign_in_presenter.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "account/account_test_support.h"
#include "account/test_browser.h"

#include "support/coroutine_run.h"
#include "support/event_loop_wait.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using account_test::accountError;
using account_test::bodyObject;
using account_test::BrowserResponse;
using account_test::TestBrowser;
using testing::LoopbackHttpsServer;
using testing::RecordedRequest;
using testing::Running;
using testing::ScriptedReply;
using TransportKind = VelmoraAccountTransportError::Kind;
using Outcome = Expected<VelmoraGoogleTokens, VelmoraAccountFailure>;

// Twelve digits, a hyphen, 32 lower-case letters or digits and Google's suffix. The fake endpoints
// compare against this very value, and the last test derives its near misses from it.
const QString kClientID = QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");

// Decodes percent escapes fully but leaves a plus sign as it is, as QUrlQuery does. A missing
// parameter gives an empty string, so it fails a comparison with any expected value.
QString queryValue(const QUrlQuery& query, const char* name)
{
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Google's side: the authorization page hands out a code bound to the PKCE challenge and the
// redirect; the token endpoint gives the tokens only for that code, redirect and verifier.
struct FakeGoogle {
    LoopbackHttpsServer server;
    // What the authorization page answers instead of a code ("access_denied", ...).
    QString authorizationError;
    bool omitsIDToken = false;
    // The token endpoint keeps its answer back until the test releases it.
    bool holdsExchange = false;
    // The latest accepted visit to the authorization page sets these values, and the token
    // endpoint checks against them. Visiting another page replaces them, so just the last code
    // issued can be exchanged.
    QString challenge;
    QString challengeMethod;
    QString redirectURI;
    QString issuedCode;
    int codesIssued = 0;
    // Counts each request to the token endpoint, including those that refusedExchanges counts as
    // well.
    int exchanges = 0;
    int refusedExchanges = 0;

    FakeGoogle()
    {
        // The handler holds this object's address, so a FakeGoogle has to stay where it was
        // constructed.
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
    }

    // One server plays both Google and the identity service. The identity sign-in gives the same
    // user whatever it is sent, so tests check the recorded request to see which token was passed
    // on.
    ScriptedReply answer(const RecordedRequest& request)
    {
        if (request.method == "GET" && request.path == "/o/oauth2/v2/auth")
            return authorize(QUrlQuery(QString::fromUtf8(request.query)));
        if (request.method == "POST" && request.path == "/token")
            return token(QUrlQuery(QString::fromUtf8(request.body)));
        if (request.method == "POST" && request.path == "/identity/v1/accounts:signInWithIdp")
            return ScriptedReply::json(200, R"({"localId":"user-1","email":"user@example.com","idToken":"velmora-id",)"
                                            R"("refreshToken":"velmora-refresh","isNewUser":false})");
        return ScriptedReply::json(404, "{}");
    }

    ScriptedReply authorize(const QUrlQuery& query)
    {
        // Returns before anything is stored, so a malformed request leaves the previous challenge
        // and code in place.
        if (queryValue(query, "client_id") != kClientID || queryValue(query, "response_type") != u"code")
            return ScriptedReply::json(400, R"({"error":"invalid_request"})");
        challenge = queryValue(query, "code_challenge");
        challengeMethod = queryValue(query, "code_challenge_method");
        redirectURI = queryValue(query, "redirect_uri");
        QUrl back(redirectURI);
        QUrlQuery answer;
        // The state goes back with errors as well as with codes, since the listener drops a
        // redirect that lacks it. It is percent-encoded here because addQueryItem expects text
        // that is already encoded.
        answer.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(queryValue(query, "state"))));
        if (!authorizationError.isEmpty()) {
            answer.addQueryItem(QStringLiteral("error"), authorizationError);
        } else {
            // The slash and the plus sign are there to test decoding: the first code,
            // "4/0Ab-code+1", travels as "4%2F0Ab-code%2B1" and must arrive at the token endpoint
            // in its original form.
            issuedCode = QStringLiteral("4/0Ab-code+%1").arg(++codesIssued);
            answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(issuedCode)));
            answer.addQueryItem(QStringLiteral("scope"), QStringLiteral("email%20openid"));
        }
        back.setQuery(answer);
        return ScriptedReply::redirect(302, back.toEncoded());
    }

    ScriptedReply token(const QUrlQuery& form)
    {
        ++exchanges;
        const QByteArray verifier = queryValue(form, "code_verifier").toLatin1();
        // PKCE allows verifiers of 43 to 128 characters. The check repeats the client's
        // derivation, the unpadded base64url of the verifier's SHA-256, and compares it with the
        // challenge from the authorization page.
        const bool pkce = challengeMethod == u"S256" && verifier.size() >= 43 && verifier.size() <= 128
            && QString::fromLatin1(base64UrlEncode(sha256(verifier))) == challenge;
        // The test for an empty issuedCode is needed because the code is cleared after use: a
        // request without a code would otherwise match, empty against empty. A refused request
        // leaves the code usable.
        if (!pkce || queryValue(form, "grant_type") != u"authorization_code" || queryValue(form, "code") != issuedCode
            || issuedCode.isEmpty() || queryValue(form, "redirect_uri") != redirectURI
            || queryValue(form, "client_id") != kClientID) {
            ++refusedExchanges;
            return ScriptedReply::json(400, R"({"error":"invalid_grant"})");
        }
        issuedCode.clear(); // a code is good once
        ScriptedReply reply = omitsIDToken
            ? ScriptedReply::json(200, R"({"access_token":"ya29.access","token_type":"Bearer"})")
            : ScriptedReply::json(200, R"({"access_token":"ya29.access","id_token":"google.id.token",)"
                                       R"("token_type":"Bearer","expires_in":3599})");
        // The tokens are already decided at this point; holding delays just the delivery, until
        // releaseHeld().
        reply.held = holdsExchange;
        return reply;
    }
};

// Time stands still in these tests until one of them advances the clock, so no attempt times out
// by itself. The scheduler refers to the clock and must be declared after it.
class GoogleSignInTest : public ::testing::Test {
protected:
    FakeGoogle google;
    TestBrowser browser;
    ManualClock clock;
    ManualScheduler scheduler{clock};

    VelmoraGoogleSignInConfiguration configuration() const
    {
        VelmoraGoogleSignInConfiguration c;
        c.clientID = kClientID;
        c.authorizationEndpoint = google.server.url(u"/o/oauth2/v2/auth");
        c.tokenEndpoint = google.server.url(u"/token");
        return c;
    }

    // The attempt works with the fixture's browser and scheduler, so it must not outlive the
    // fixture. Each call makes a new one, because an attempt runs once.
    std::unique_ptr<VelmoraGoogleSignIn> attempt(VelmoraGoogleSignInConfiguration c)
    {
        return std::make_unique<VelmoraGoogleSignIn>(std::move(c), account_test::loopbackClient(google.server).session, browser,
                                                     &scheduler);
    }

    // Starts the attempt and runs the loop until the browser has been sent to Google.
    void startAndWaitForBrowser(Running<Outcome>& running, VelmoraGoogleSignIn& signIn, Cancellation* cancellation = nullptr)
    {
        running.start(signIn.authorize(cancellation));
        // An attempt that ends early also stops the wait, so the next assertion reports it at once
        // rather than after the wait has run out.
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return !browser.opened.isEmpty() || running.done(); }));
        ASSERT_FALSE(running.done());
    }

    // Follows the page to Google and Google's redirect back, as a browser does.
    BrowserResponse followAuthorization()
    {
        // Takes the page opened last. The check below is an EXPECT because a function that returns
        // a value cannot use ASSERT. fromEncoded keeps the escapes in the location as the server
        // wrote them.
        const BrowserResponse page = TestBrowser::get(browser.opened.back());
        EXPECT_EQ(page.status, 302) << page.body.toStdString();
        return TestBrowser::get(QUrl::fromEncoded(page.location));
    }

    // Forges a redirect: the address is the attempt's real listener, read from the page it opened,
    // and the query is whatever the test wants to send there.
    QUrl redirectWith(const QString& query) const
    {
        QUrl url(QUrlQuery(browser.opened.back()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        url.setQuery(query);
        return url;
    }
};

TEST_F(GoogleSignInTest, TheBrowserRoundTripSignsInWithTheIdentityService)
{
    auto signIn = attempt(configuration());
    Running<Expected<VelmoraAccountAuthentication, VelmoraAccountFailure>> running;
    running.start(signInWithGoogle(account_test::loopbackClient(google.server), *signIn));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !browser.opened.isEmpty(); }));

    const QUrlQuery page(browser.opened.back());
    EXPECT_EQ(queryValue(page, "scope"), QStringLiteral("openid email profile"));
    EXPECT_EQ(queryValue(page, "code_challenge_method"), QStringLiteral("S256"));
    // A SHA-256 digest is 32 bytes, or 256 bits; at six bits a character that makes 43 characters
    // of base64url without padding. The state has the same length.
    EXPECT_EQ(queryValue(page, "code_challenge").size(), 43);
    EXPECT_EQ(queryValue(page, "state").size(), 43);
    const QUrl redirect(queryValue(page, "redirect_uri"));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("http"));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(redirect.port(), 0);

    const BrowserResponse back = followAuthorization();
    EXPECT_EQ(back.status, 200);
    EXPECT_TRUE(back.body.contains("Sign-in is complete.")) << back.body.toStdString();

    auto& result = running.wait();
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->identity.userID, QStringLiteral("user-1"));
    EXPECT_EQ(google.exchanges, 1);
    EXPECT_EQ(google.refusedExchanges, 0);
    const RecordedRequest& identity = google.server.requests().back();
    EXPECT_EQ(identity.path, "/identity/v1/accounts:signInWithIdp");
    // The identity service gets Google's identity token and no access token. The last recorded
    // request is this one because the sign-in ends with it.
    EXPECT_EQ(bodyObject(identity).at("postBody").as_string(), "id_token=google.id.token&providerId=google.com");

    // Used once: the listener is gone and the attempt refuses to run again.
    EXPECT_EQ(TestBrowser::get(redirect).status, 0);
    const Outcome again = testing::await(signIn->authorize());
    EXPECT_EQ(accountError(again), VelmoraAccountError::invalidResponse());
    // The count is still one, so the second authorize() was turned down before it reached the
    // browser.
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(GoogleSignInTest, RedirectsWithAnotherStateAreDroppedAndTheAttemptGoesOn)
{
    auto signIn = attempt(configuration());
    Running<Outcome> running;
    startAndWaitForBrowser(running, *signIn);

    const QString state = queryValue(QUrlQuery(browser.opened.back()), "state");
    QString otherState = state;
    // Changes one character to another of the same alphabet, so length and form stay right and
    // just the comparison with the real state can reject it. An 'A' becomes 'B'; anything else
    // becomes 'A'.
    otherState[0] = otherState[0] == u'A' ? u'B' : u'A';
    for (const QString& query : {QStringLiteral("code=stolen&state=") + otherState, QStringLiteral("code=stolen"),
                                 QStringLiteral("error=access_denied"), QStringLiteral("error=access_denied&state=x"),
                                 // the right state twice is not a state
                                 QStringLiteral("code=stolen&state=%1&state=%1").arg(state)}) {
        // An error without the right state is dropped like a code without it; otherwise any local
        // page could end the sign-in by sending access_denied to the port.
        EXPECT_EQ(TestBrowser::get(redirectWith(query)).status, 400) << query.toStdString();
    }
    // Other paths of the listener are nothing of the attempt's either.
    EXPECT_EQ(TestBrowser::get(redirectWith(QStringLiteral("code=x&state=") + state).resolved(QUrl(QStringLiteral("/favicon.ico")))).status, 404);
    EXPECT_FALSE(running.done());

    // The same listener still accepts the genuine redirect after all the rejected ones.
    EXPECT_EQ(followAuthorization().status, 200);
    auto& result = running.wait();
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->idToken.reveal(), QStringLiteral("google.id.token"));
    EXPECT_EQ(result->accessToken.reveal(), QStringLiteral("ya29.access"));
    // One exchange in total shows that none of the "stolen" codes was sent to the token endpoint.
    EXPECT_EQ(google.exchanges, 1);
}

TEST_F(GoogleSignInTest, TheRedirectListenerTakesOnlyLoopbackAndIsClosedDuringTheExchange)
{
    // Holding the token reply opens a window in which the code has been received but the attempt
    // has not finished, which is when the port has to be closed already.
    google.holdsExchange = true;
    auto signIn = attempt(configuration());
    Running<Outcome> running;
    startAndWaitForBrowser(running, *signIn);
    const QUrl redirect = redirectWith(QString());
    const quint16 port = quint16(redirect.port());
    const auto connects = [port](const QString& address) { return TestBrowser::connects(address, port); };
    // While the browser is out: 127.0.0.1 only, not another address of this host.
    EXPECT_TRUE(connects(QStringLiteral("127.0.0.1")));
    // On Linux the whole 127 network is loopback, so a listener bound to all addresses would
    // accept this connection.
    EXPECT_FALSE(connects(QStringLiteral("127.0.0.2")));
    EXPECT_FALSE(connects(QStringLiteral("::1")));

    // The browser gets its page while the exchange is still held, so the page does not wait for
    // the tokens.
    EXPECT_EQ(followAuthorization().status, 200);
    // The code is being exchanged: the port is closed already.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return google.server.heldCount() == 1; }));
    EXPECT_FALSE(connects(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(TestBrowser::get(redirect).status, 0);
    EXPECT_FALSE(running.done());

    google.server.releaseHeld();
    auto& result = running.wait();
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->idToken.reveal(), QStringLiteral("google.id.token"));
    EXPECT_EQ(google.exchanges, 1);
}

TEST_F(GoogleSignInTest, AnErrorRedirectEndsTheAttemptWithoutAnExchange)
{
    struct Case {
        const char* error;
        VelmoraAccountFailure expected;
    };
    // Refusing consent is the user's own choice and is reported as a cancellation; other error
    // codes count as an invalid response.
    const std::vector<Case> cases = {
        {"access_denied", VelmoraAccountTransportError{TransportKind::cancelled}},
        {"server_error", VelmoraAccountError::invalidResponse()},
        {"invalid_scope", VelmoraAccountError::invalidResponse()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        google.authorizationError = QString::fromLatin1(c.error);
        auto signIn = attempt(configuration());
        Running<Outcome> running;
        startAndWaitForBrowser(running, *signIn);
        const BrowserResponse back = followAuthorization();
        // An error with the right state belongs to the attempt and gets a normal page, unlike the
        // 400 for redirects with a foreign state.
        EXPECT_EQ(back.status, 200);
        EXPECT_TRUE(back.body.contains("Sign-in did not complete.")) << back.body.toStdString();
        auto& result = running.wait();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
    }
    // The counter is not reset between the cases, so zero here covers all three.
    EXPECT_EQ(google.exchanges, 0);
}

TEST_F(GoogleSignInTest, NoRedirectInTimeEndsTheAttemptAndClosesTheListener)
{
    auto signIn = attempt(configuration());
    Running<Outcome> running;
    startAndWaitForBrowser(running, *signIn);
    const QUrl redirect = redirectWith(QString());

    // Checks both sides of the five-minute limit: at 299,999 ms the attempt is still waiting, and
    // the one millisecond added next brings it to 300,000 and ends it.
    clock.advance(std::chrono::minutes(5) - std::chrono::milliseconds(1));
    EXPECT_FALSE(running.done());
    clock.advance(std::chrono::milliseconds(1));
    auto& result = running.wait();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VelmoraAccountFailure(VelmoraAccountTransportError{TransportKind::timedOut}));

    // The browser coming back late finds nothing listening, and nothing is exchanged.
    const BrowserResponse page = TestBrowser::get(browser.opened.back());
    // Google's page knows nothing of the timeout and still issues a code; the redirect that
    // carries it is what finds the port closed.
    ASSERT_EQ(page.status, 302);
    EXPECT_EQ(TestBrowser::get(QUrl::fromEncoded(page.location)).status, 0);
    EXPECT_EQ(TestBrowser::get(redirect).status, 0);
    EXPECT_EQ(google.exchanges, 0);
}

TEST_F(GoogleSignInTest, CancellingWhileTheBrowserIsOutEndsTheAttempt)
{
    auto signIn = attempt(configuration());
    // Passed to the attempt by pointer, so it is declared before running and is destroyed after
    // it.
    Cancellation cancellation;
    Running<Outcome> running;
    startAndWaitForBrowser(running, *signIn, &cancellation);
    cancellation.cancel();
    auto& result = running.wait();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VelmoraAccountFailure(VelmoraAccountTransportError{TransportKind::cancelled}));
    EXPECT_EQ(google.exchanges, 0);
    // Cancelling has to withdraw the timeout too; a timer left behind would fire later for an
    // attempt that has ended.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(GoogleSignInTest, ARedirectThatDoesNotMatchTheVerifierIsRefusedByGoogle)
{
    // A code obtained for another challenge (an intercepted redirect replayed into this attempt)
    // does not pass the token endpoint's PKCE check.
    auto signIn = attempt(configuration());
    Running<Outcome> running;
    startAndWaitForBrowser(running, *signIn);
    QUrl page = browser.opened.back();
    QUrlQuery query(page);
    // The old value must go first: addQueryItem appends, and reading a name that occurs twice
    // gives the first value, so the real challenge would still be used.
    query.removeQueryItem(QStringLiteral("code_challenge"));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(base64UrlEncode(sha256("another verifier"))));
    page.setQuery(query);
    const BrowserResponse toGoogle = TestBrowser::get(page);
    ASSERT_EQ(toGoogle.status, 302);
    // The listener accepts this redirect because its state is genuine. The mismatch shows up just
    // at the token endpoint, where the verifier's hash differs from the stored challenge.
    EXPECT_EQ(TestBrowser::get(QUrl::fromEncoded(toGoogle.location)).status, 200);
    auto& result = running.wait();
    EXPECT_EQ(accountError(result), VelmoraAccountError::invalidResponse());
    EXPECT_EQ(google.refusedExchanges, 1);
}

TEST_F(GoogleSignInTest, AnExchangeWithoutAnIdentityTokenIsReported)
{
    google.omitsIDToken = true;
    auto signIn = attempt(configuration());
    Running<Outcome> running;
    startAndWaitForBrowser(running, *signIn);
    followAuthorization();
    auto& result = running.wait();
    // The token endpoint answered 200 with an access token, so the failure comes from the reply's
    // content and not from its status.
    EXPECT_EQ(accountError(result), VelmoraAccountError::service(QStringLiteral("Google did not return a valid sign-in token.")));
}

TEST_F(GoogleSignInTest, NothingStartsWithoutAClientIdentifierOrABrowser)
{
    VelmoraGoogleSignInConfiguration unconfigured = configuration();
    unconfigured.clientID.clear();
    EXPECT_EQ(accountError(testing::await(attempt(unconfigured)->authorize())), VelmoraAccountError::notConfigured());
    VelmoraGoogleSignInConfiguration plain = configuration();
    // A token endpoint without TLS is treated like a missing client identifier and is refused
    // before the browser opens.
    plain.tokenEndpoint.setScheme(QStringLiteral("http"));
    EXPECT_EQ(accountError(testing::await(attempt(plain)->authorize())), VelmoraAccountError::notConfigured());
    EXPECT_TRUE(browser.opened.isEmpty());

    browser.starts = false;
    EXPECT_EQ(accountError(testing::await(attempt(configuration())->authorize())), VelmoraAccountError::invalidResponse());
    // Covers all three attempts above: none of them sent a request, not even the one whose browser
    // failed to start.
    EXPECT_EQ(google.server.requestCount(), 0);
}

// The account session's side of the Google button.
class FakeGoogleSession final : public VelmoraGoogleSignInHost {
public:
    QStringList errorMessages;
    // Pairs of identity token and access token, in that order. Both are plain strings, so a mix-up
    // of the two shows just in the values the tests compare.
    QList<std::pair<QString, QString>> completed;

    void setErrorMessage(const QString& message) override { errorMessages.push_back(message); }
    QCoro::Task<bool> completeGoogleSignIn(QString idToken, QString accessToken) override
    {
        completed.push_back({idToken, accessToken});
        co_return true;
    }
};

class GoogleButtonTest : public GoogleSignInTest {
protected:
    FakeGoogleSession session;
    VelmoraGoogleSignInPresenter presenter;

    void SetUp() override
    {
        // Set explicitly so that a press takes the normal path; the QA test puts a configuration
        // in its place.
        presenter.qaConfiguration = std::nullopt;
        // Called for each press, so every press gets a fresh attempt against the fixture's fake
        // server and browser.
        presenter.makeAttempt = [this] { return attempt(configuration()); };
    }
    void TearDown() override
    {
        // isRunning() is static and so shared by all presenters. Without this wait, an attempt
        // could go on using the fixture's members after their destruction, and the next test would
        // start with one still running.
        ASSERT_TRUE(testing::runEventLoopUntil([] { return !VelmoraGoogleSignInPresenter::isRunning(); }));
    }
};

TEST_F(GoogleButtonTest, WithoutAWindowTheSessionShowsWhyAndNothingOpens)
{
    presenter.present(session);
    // Checked without running the event loop: the message is set before present() returns.
    EXPECT_EQ(session.errorMessages, QStringList{QStringLiteral("Google sign-in could not find the active window.")});
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(VelmoraGoogleSignInPresenter::isRunning());
}

TEST_F(GoogleButtonTest, UnderQAThePressDoesNothingVisible)
{
    QWindow window;
    // With a window shown, the missing-window message cannot be what stops the press, so the
    // silence is due to the QA configuration.
    window.show();
    presenter.qaConfiguration = VelmoraQAConfiguration{};
    presenter.present(session);
    EXPECT_TRUE(session.errorMessages.isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(GoogleButtonTest, ThePressHandsGooglesTokensToTheSessionOrShowsTheFailure)
{
    QWindow window;
    window.show();
    presenter.present(session);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !browser.opened.isEmpty(); }));
    followAuthorization();
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !session.completed.isEmpty(); }));
    EXPECT_EQ(session.completed[0], std::make_pair(QStringLiteral("google.id.token"), QStringLiteral("ya29.access")));
    EXPECT_TRUE(session.errorMessages.isEmpty());

    google.authorizationError = QStringLiteral("access_denied");
    presenter.present(session);
    // Waits for the second page rather than for any page, because followAuthorization() takes the
    // last one opened and would otherwise follow the finished attempt's.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return browser.opened.size() == 2; }));
    followAuthorization();
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !session.errorMessages.isEmpty(); }));
    // Refusal on Google's page is shown to the session as the cancellation text, and no further
    // tokens are handed over.
    EXPECT_EQ(session.errorMessages[0], VelmoraAccountFailure(VelmoraAccountTransportError{TransportKind::cancelled}).localizedDescription());
    EXPECT_EQ(session.completed.size(), 1);
}

TEST_F(GoogleButtonTest, APressSupersedesTheAttemptStillWaitingForItsBrowser)
{
    QWindow window;
    window.show();
    presenter.present(session);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return browser.opened.size() == 1; }));
    // Copied before the second press, after which the last page opened is no longer this one.
    const QUrl firstPage = browser.opened.back();
    presenter.present(session);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return browser.opened.size() == 2; }));

    // The first page's redirect finds its listener closed; the second completes, and the first
    // attempt's end is not shown.
    const BrowserResponse stale = TestBrowser::get(firstPage);
    ASSERT_EQ(stale.status, 302);
    EXPECT_EQ(TestBrowser::get(QUrl::fromEncoded(stale.location)).status, 0);
    // Has to come after the stale visit: both pages share one FakeGoogle, and this visit replaces
    // the first page's challenge with the second's, so that the exchange matches the second
    // attempt's verifier.
    followAuthorization();
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !session.completed.isEmpty(); }));
    EXPECT_EQ(session.completed.size(), 1);
    EXPECT_TRUE(session.errorMessages.isEmpty());
}

// A host that reports into counts kept by the test, so that they can be read after it went.
class CountingGoogleHost final : public VelmoraGoogleSignInHost {
public:
    explicit CountingGoogleHost(int* calls) : m_calls(calls) { }
    // Both callbacks add to the same count, so a final zero rules out a reported error as well as
    // a completed sign-in.
    void setErrorMessage(const QString&) override { ++*m_calls; }
    QCoro::Task<bool> completeGoogleSignIn(QString, QString) override
    {
        ++*m_calls;
        co_return true;
    }

private:
    int* m_calls;
};

TEST_F(GoogleButtonTest, AnAttemptWhoseSessionWentAwayIsCancelledAndReportsToNoOne)
{
    QWindow window;
    window.show();
    int calls = 0;
    auto host = std::make_unique<CountingGoogleHost>(&calls);
    presenter.present(*host);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return browser.opened.size() == 1; }));
    // Destroys the host while the attempt is waiting for the browser. The counter is a local of
    // the test and outlives it, so a late report could still be seen.
    host.reset();

    // The attempt ends without its browser, its listener closed: the redirect reaches no one.
    ASSERT_TRUE(testing::runEventLoopUntil([] { return !VelmoraGoogleSignInPresenter::isRunning(); }));
    const BrowserResponse page = TestBrowser::get(browser.opened.back());
    ASSERT_EQ(page.status, 302);
    EXPECT_EQ(TestBrowser::get(QUrl::fromEncoded(page.location)).status, 0);
    // Read after the attempt has ended and the late redirect has been tried, so no report can
    // still be on its way.
    EXPECT_EQ(calls, 0);
}

TEST(GoogleClientIdentifier, HasGooglesForm)
{
    // Each wrong entry breaks one rule: 11 digits, upper case, 31 characters in the middle part,
    // text after the suffix, a final newline, and nothing at all. The newline has its own case
    // because a regular expression ending in a dollar sign can match just before it.
    const std::vector<std::pair<QString, bool>> cases = {
        {kClientID, true},
        {QStringLiteral("12345678901-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"), false},
        {QStringLiteral("123456789012-ABCDEFGHIJKLMNOPQRSTUVWXYZ012345.apps.googleusercontent.com"), false},
        {QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz01234.apps.googleusercontent.com"), false},
        {QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com.evil"), false},
        {QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com\n"), false},
        {QString(), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(VelmoraGoogleSignInConfiguration::isGoogleClientID(text), valid) << text.toStdString();
}

} // namespace
} // namespace velmora
