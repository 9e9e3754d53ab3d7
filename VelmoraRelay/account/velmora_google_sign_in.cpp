/*
 * Obtains Google tokens through the system browser and passes them to the identity client.
 * authorize() is one coroutine whose order matters: it checks the configuration, draws the
 * secrets, starts the listener, opens the browser, waits, and then exchanges the code. The
 * listener's callback and the coroutine meet in a BrowserSignInWait, which carries either the
 * accepted redirect or the failure. The attempt's data sits in a shared State, so a running
 * attempt does not depend on its object.
 */
#include "VelmoraRelay/account/velmora_google_sign_in.h"

#include "VelmoraRelay/account/account_client_support.h"
#include "VelmoraRelay/account/browser_sign_in_wait.h"
#include "VelmoraRelay/account/loopback_redirect_listener.h"
#include "VelmoraRelay/account/velmora_url_opener.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QUrlQuery>

#ifndef VELMORA_GOOGLE_CLIENT_ID
// A build that defines no client identifier still compiles; the empty text fails
// isGoogleClientID() and authorize() ends with `notConfigured`.
#define VELMORA_GOOGLE_CLIENT_ID ""
#endif
#ifndef VELMORA_GOOGLE_CLIENT_SECRET
#define VELMORA_GOOGLE_CLIENT_SECRET ""
#endif

namespace velmora {

using account_client_detail::decodeWith;
using account_client_detail::formEncoded;

struct VelmoraGoogleSignIn::State {
    VelmoraGoogleSignInConfiguration configuration;
    VelmoraAccountURLSession session;
    // Borrowed, not owned, even though State itself may outlive the attempt object.
    VelmoraURLOpener* opener = nullptr;
    Scheduler* scheduler = nullptr;
    bool used = false;
};

namespace {

using Failure = VelmoraAccountFailure;

Failure invalidResponse() { return VelmoraAccountError::invalidResponse(); }
Failure transport(VelmoraAccountTransportError::Kind kind) { return VelmoraAccountTransportError{kind}; }

// The one value of a query item that must appear exactly once; none otherwise.
std::optional<QString> singleValue(const QUrlQuery& query, const QString& name)
{
    // A repeated item counts as absent, so "code=a&code=b" yields none instead of a choice between
    // the two.
    const QStringList values = query.allQueryItemValues(name, QUrl::FullyDecoded);
    if (values.size() != 1)
        return std::nullopt;
    return values.front();
}

struct Exchanged {
    QString idToken;
    QString accessToken;
};

} // namespace

VelmoraGoogleSignInConfiguration VelmoraGoogleSignInConfiguration::builtIn()
{
    VelmoraGoogleSignInConfiguration configuration;
    configuration.clientID = QStringLiteral(VELMORA_GOOGLE_CLIENT_ID);
    configuration.clientSecret = QStringLiteral(VELMORA_GOOGLE_CLIENT_SECRET);
    return configuration;
}

bool VelmoraGoogleSignInConfiguration::isGoogleClientID(const QString& text)
{
    // \A and \z tie the pattern to the whole text; "$" in place of \z would also accept a trailing
    // line break.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{12}-[a-z0-9]{32}\\.apps\\.googleusercontent\\.com\\z"));
    return pattern.match(text).hasMatch();
}

VelmoraGoogleSignIn::VelmoraGoogleSignIn(VelmoraGoogleSignInConfiguration configuration, VelmoraAccountURLSession session,
                                         VelmoraURLOpener& opener, Scheduler* scheduler)
    : m_state(std::make_shared<State>())
{
    m_state->configuration = std::move(configuration);
    m_state->session = std::move(session);
    m_state->opener = &opener;
    m_state->scheduler = scheduler ? scheduler : &SystemScheduler::shared();
}

VelmoraGoogleSignIn::~VelmoraGoogleSignIn() = default;

QString VelmoraGoogleSignIn::missingTokenText() { return QStringLiteral("Google did not return a valid sign-in token."); }

QCoro::Task<VelmoraGoogleSignIn::Result<VelmoraGoogleTokens>> VelmoraGoogleSignIn::authorize(Cancellation* cancellation)
{
    // The state stays alive for the whole attempt even when the object goes away meanwhile.
    const std::shared_ptr<State> state = m_state;
    if (state->used)
        co_return unexpected(invalidResponse());
    // Marked before the checks below, so an attempt that ends with `notConfigured` is used up as
    // well.
    state->used = true;
    const VelmoraGoogleSignInConfiguration& configuration = state->configuration;
    if (!VelmoraGoogleSignInConfiguration::isGoogleClientID(configuration.clientID)
        || !state->session.admits(configuration.tokenEndpoint) || configuration.authorizationEndpoint.scheme() != u"https")
        co_return unexpected(Failure(VelmoraAccountError::notConfigured()));

    // 32 random bytes become 43 base64url characters before any padding, the shortest verifier
    // PKCE allows. The state is drawn separately because it appears in the browser's address,
    // where the verifier must not.
    const std::optional<QByteArray> verifierBytes = trySecureRandomBytes(32);
    const std::optional<QByteArray> stateBytes = trySecureRandomBytes(32);
    if (!verifierBytes || !stateBytes)
        co_return unexpected(invalidResponse());
    const QByteArray verifier = base64UrlEncode(*verifierBytes);
    // The hash covers the encoded verifier text, not the raw bytes, since the token service hashes
    // the text it is sent at the exchange.
    const QByteArray challenge = base64UrlEncode(sha256(verifier));
    const QByteArray expectedState = base64UrlEncode(*stateBytes);

    BrowserSignInWait wait;
    // Judges each redirect the listener receives. It refers to `wait`, which is declared before
    // the listener and therefore destroyed after it.
    auto check = [&wait, expectedState](const QUrl& redirect) {
        using Verdict = LoopbackRedirectListener::Verdict;
        // The first redirect with the right state settles the attempt; a later one, such as a
        // reloaded page, changes nothing.
        if (wait.isFinished())
            return Verdict::dropped;
        const QUrlQuery query(redirect);
        const std::optional<QString> returnedState = singleValue(query, QStringLiteral("state"));
        // The state is compared before error or code is read, so a request without it can neither
        // complete nor fail the attempt, and the wait goes on.
        if (!returnedState || !constantTimeEquals(returnedState->toUtf8(), expectedState))
            return Verdict::dropped;
        if (query.hasQueryItem(QStringLiteral("error"))) {
            // Only a single "access_denied" counts as the user declining. Another error, or a
            // repeated error item, ends as an invalid response.
            const bool declined = singleValue(query, QStringLiteral("error")) == QStringLiteral("access_denied");
            wait.finish(unexpected(declined ? transport(VelmoraAccountTransportError::Kind::cancelled) : invalidResponse()));
            return Verdict::failed;
        }
        const std::optional<QString> code = singleValue(query, QStringLiteral("code"));
        if (!code || code->isEmpty()) {
            wait.finish(unexpected(invalidResponse()));
            return Verdict::failed;
        }
        // The whole redirect is handed over; the coroutine reads the code from it again after the
        // wait.
        wait.finish(redirect);
        return Verdict::completed;
    };
    // Listening has to start before the authorization URL is built, because the redirect URI
    // contains the port that was picked.
    LoopbackRedirectListener listener(check, state->scheduler);
    if (!listener.listen())
        co_return unexpected(invalidResponse());
    // Kept as one text for both requests: OAuth requires the redirect URI in the code exchange to
    // be identical to the one sent for authorization.
    const QString redirectURI = listener.redirectURI().toString();

    QUrl authorization = configuration.authorizationEndpoint;
    QUrlQuery query;
    // Values are encoded beforehand because QUrlQuery leaves characters such as "+" as they are.
    // The scope "openid email profile" goes in as "openid%20email%20profile".
    const auto add = [&query](const QString& name, const QString& value) {
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("client_id"), configuration.clientID);
    add(QStringLiteral("redirect_uri"), redirectURI);
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    add(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    add(QStringLiteral("state"), QString::fromLatin1(expectedState));
    authorization.setQuery(query);
    if (!authorization.isValid() || !state->opener->open(authorization))
        co_return unexpected(invalidResponse());

    // Suspends until the callback finishes the wait, the timeout passes or the cancellation fires;
    // the last two arrive as errors as well.
    const BrowserSignInWait::Outcome redirect = co_await wait.wait(
        *state->scheduler, configuration.timeout, cancellation, transport(VelmoraAccountTransportError::Kind::timedOut));
    // Single use: nothing more is accepted on this port.
    listener.close();
    if (!redirect)
        co_return unexpected(redirect.error());
    // Dereferenced without a test: the callback finishes with a redirect only after finding
    // exactly one non-empty code in it.
    const QString code = *singleValue(QUrlQuery(*redirect), QStringLiteral("code"));

    RelayRequest request;
    request.url = configuration.tokenEndpoint;
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formEncoded({{"code", code},
                                {"client_id", configuration.clientID},
                                {"redirect_uri", redirectURI},
                                {"grant_type", QStringLiteral("authorization_code")},
                                {"code_verifier", QString::fromLatin1(verifier)}});
    // Appended as a further form field, hence the "&" between the two encoded parts.
    if (!configuration.clientSecret.isEmpty())
        request.body += '&' + formEncoded({{"client_secret", configuration.clientSecret}});
    auto answer = co_await state->session.data(std::move(request));
    if (!answer)
        co_return unexpected(Failure(answer.error()));
    // The request itself is not given the cancellation, so one that fired during the exchange is
    // noticed here and the answer is discarded.
    if (cancellation && cancellation->isCancelled())
        co_return unexpected(transport(VelmoraAccountTransportError::Kind::cancelled));
    if (answer->status != 200)
        co_return unexpected(invalidResponse());
    const auto parsed = json::parse(answer->body);
    if (!parsed)
        co_return unexpected(invalidResponse());
    // Missing tokens decode as empty texts, which lets the check below tell an answer without an
    // identity token from an unreadable one. An empty access token is passed on.
    const std::optional<Exchanged> exchanged = decodeWith(*parsed, [](const json::KeyedDecoder& o) {
        return Exchanged{o.optional<QString>("id_token").value_or(QString()),
                         o.optional<QString>("access_token").value_or(QString())};
    });
    if (!exchanged)
        co_return unexpected(invalidResponse());
    if (exchanged->idToken.isEmpty())
        co_return unexpected(Failure(VelmoraAccountError::service(missingTokenText())));
    co_return VelmoraGoogleTokens{RedactedString(exchanged->idToken), RedactedString(exchanged->accessToken)};
}

// The client is held by value, but `attempt` and `cancellation` are referred to and must live
// until authorize() has finished. The cancellation does not reach the identity client's call.
QCoro::Task<Expected<VelmoraAccountAuthentication, VelmoraAccountFailure>> signInWithGoogle(
    VelmoraAccountClient client, VelmoraGoogleSignIn& attempt, Cancellation* cancellation)
{
    auto tokens = co_await attempt.authorize(cancellation);
    if (!tokens)
        co_return unexpected(tokens.error());
    auto signedIn = co_await client.signInWithGoogle(tokens->idToken.reveal(), tokens->accessToken.reveal());
    co_return signedIn;
}

} // namespace velmora
