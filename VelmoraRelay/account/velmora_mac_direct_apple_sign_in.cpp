/*
 * Carries one Apple sign-in from the button press to a decrypted identity token. start claims a
 * process-wide slot and launches the session's operation, which is given the presenter. authorize
 * then makes a key and nonce, listens for the callback, opens the browser and suspends until a
 * callback, the time-out or a cancellation ends the wait; identityToken checks and decrypts what
 * came back. The state text ties the steps together: it goes out in the URL, selects the matching
 * callback and enters the decryption.
 */
#include "VelmoraRelay/account/velmora_mac_direct_apple_sign_in.h"

#include "VelmoraRelay/account/active_sign_in_window.h"
#include "VelmoraRelay/account/browser_sign_in_wait.h"
#include "VelmoraRelay/account/velmora_opened_url_router.h"
#include "VelmoraRelay/account/velmora_url_opener.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroTask>
#include <QStringDecoder>
#include <QUrlQuery>

#include <memory>

#ifndef VELMORA_APPLE_WEB_SERVICE_ORIGIN
#define VELMORA_APPLE_WEB_SERVICE_ORIGIN ""
#endif

namespace velmora {

namespace {

using Failure = VelmoraAccountFailure;

Failure invalidResponse() { return VelmoraAccountError::invalidResponse(); }
Failure cancelled() { return VelmoraAccountTransportError{VelmoraAccountTransportError::Kind::cancelled}; }

// An uncompressed P-256 point has 65 bytes, which gives 87 unpadded base64url characters: 21
// groups of 3 bytes make 84, and the last 2 bytes make 3 more.
constexpr qsizetype kMaxKeyCharacters = 87;
// 5500 characters decode to at most 4125 bytes, nonce and tag included.
constexpr qsizetype kMaxSealedTokenCharacters = 5500;

// The sign-in in flight and the task that runs it.
struct Running {
    // A set presenter marks a sign-in as running; start tests this pointer, not the task.
    std::unique_ptr<VelmoraMacDirectAppleSignIn> presenter;
    // Stays filled after the coroutine has ended, until the next start clears it.
    std::optional<QCoro::Task<void>> task;
};

Running& running()
{
    static Running instance;
    return instance;
}

// Both pointers are borrowed: the session must live until its operation ends, and the presenter is
// owned by the shared slot.
QCoro::Task<void> runSignIn(VelmoraAppleSignInHost* session, VelmoraMacDirectAppleSignIn* presenter)
{
    co_await session->signInWithApple(*presenter);
    // Must come after the await, because the session's operation works on the presenter by
    // reference. It also frees the slot for the next start.
    running().presenter.reset();
}

// The query items in their order, fully decoded.
QList<std::pair<QString, QString>> queryItems(const QUrl& url)
{
    // A list keeps order and duplicates, and the callback checks depend on both positions and
    // count.
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

} // namespace

VelmoraAppleSignInConfiguration VelmoraAppleSignInConfiguration::builtIn()
{
    VelmoraAppleSignInConfiguration configuration;
    configuration.webClientID = reverseDomainName(QStringLiteral(".web"));
    configuration.webServiceOrigin = QStringLiteral(VELMORA_APPLE_WEB_SERVICE_ORIGIN);
    return configuration;
}

QString VelmoraAppleSignInConfiguration::callbackScheme() { return reverseDomainName(QStringLiteral(".apple-signin")); }

Expected<VelmoraMacDirectAppleAuthorization, VelmoraAccountError> VelmoraMacDirectAppleAuthorization::make()
{
    std::optional<apple_sign_in_crypto::P256PrivateKey> key = apple_sign_in_crypto::P256PrivateKey::generate();
    const std::optional<QByteArray> nonceBytes = trySecureRandomBytes(32);
    if (!key || !nonceBytes)
        return unexpected(VelmoraAccountError::invalidResponse());
    return VelmoraMacDirectAppleAuthorization(std::move(*key), RedactedString(QString::fromLatin1(base64UrlEncode(*nonceBytes))));
}

QString VelmoraMacDirectAppleAuthorization::stateValue() const
{
    // Derived from the key on each call, so the URL, the handler and the decryption all get the
    // same text.
    return QString::fromLatin1(base64UrlEncode(m_privateKey.publicKeyX963()));
}

// Null arguments are replaced here, so the other methods use the opener, router and scheduler
// without testing them.
VelmoraMacDirectAppleSignIn::VelmoraMacDirectAppleSignIn(QWindow* window, VelmoraAppleSignInConfiguration configuration,
                                                         VelmoraURLOpener* opener, VelmoraOpenedURLRouter* router,
                                                         Scheduler* scheduler)
    : m_window(window),
      m_configuration(std::move(configuration)),
      m_opener(opener ? opener : &VelmoraURLOpener::system()),
      m_router(router ? router : &VelmoraOpenedURLRouter::shared()),
      m_scheduler(scheduler ? scheduler : &SystemScheduler::shared())
{
}

VelmoraMacDirectAppleSignIn* VelmoraMacDirectAppleSignIn::current() { return running().presenter.get(); }

void VelmoraMacDirectAppleSignIn::start(VelmoraAppleSignInHost& session)
{
    Running& state = running();
    // The first test covers a running Apple sign-in, the second any other work the session
    // reports.
    if (state.presenter || session.isBusy())
        return;
    QWindow* window = activeSignInWindow();
    if (!window) {
        session.setErrorMessage(errorDescription(VelmoraAccountError::invalidResponse()));
        return;
    }
    // Set before the task starts, so current() already finds the presenter while the session's
    // operation runs its first steps.
    state.presenter = std::make_unique<VelmoraMacDirectAppleSignIn>(window);
    // The earlier task, if any, has ended (the presenter is cleared only at its end).
    state.task.reset();
    // A QCoro task begins running at once. If the operation finishes without suspending, the
    // presenter is already gone when this line returns, so nothing after it may use the presenter.
    state.task.emplace(runSignIn(&session, state.presenter.get()));
}

// Both sides must use identical bytes; any difference yields another key, and the sealed token no
// longer opens.
QByteArray VelmoraMacDirectAppleSignIn::keyDerivationSalt() { return QByteArrayLiteral("cobalt-finch-rover-w5q8zn"); }

std::optional<QByteArray> VelmoraMacDirectAppleSignIn::decodeBase64URL(QStringView text, qsizetype maxLength)
{
    // The length is tested before decoding, so oversized text costs no decoding work.
    if (text.toUtf8().size() > maxLength)
        return std::nullopt;
    // Only the canonical unpadded form decodes (no "=", no stray characters, no set trailing bits),
    // which is exactly the text that re-encodes to itself.
    std::optional<QByteArray> decoded = base64UrlDecodeStrict(text);
    // Example: one zero byte encodes as "AA". "AB" differs only in unused trailing bits, so even
    // if it decoded to that byte it would re-encode as "AA" and be refused.
    if (!decoded || base64UrlEncode(*decoded) != text.toLatin1())
        return std::nullopt;
    return decoded;
}

Expected<QUrl, VelmoraAccountError> VelmoraMacDirectAppleSignIn::authorizationURL(
    const VelmoraMacDirectAppleAuthorization& authorization, const VelmoraAppleSignInConfiguration& configuration)
{
    const QUrl origin(configuration.webServiceOrigin, QUrl::StrictMode);
    if (configuration.webServiceOrigin.isEmpty() || !origin.isValid() || origin.scheme() != u"https"
        || origin.host().isEmpty() || configuration.authorizationHost.isEmpty() || configuration.webClientID.isEmpty())
        return unexpected(VelmoraAccountError::invalidResponse());
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(configuration.authorizationHost, QUrl::StrictMode);
    url.setPath(QStringLiteral("/auth/authorize"));
    QString redirect = configuration.webServiceOrigin;
    // An origin written with trailing slashes must give the same redirect address as one without;
    // otherwise the path would begin with a double slash.
    while (redirect.endsWith(u'/'))
        redirect.chop(1);
    QUrlQuery query;
    // QUrlQuery expects values that are already encoded. Encoding them here turns the space in
    // "code id_token" into "%20" and protects the reserved characters of the redirect address.
    const auto add = [&query](const QString& name, const QString& value) {
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("client_id"), configuration.webClientID);
    add(QStringLiteral("redirect_uri"), redirect + QStringLiteral("/api/auth/macos/apple"));
    add(QStringLiteral("response_type"), QStringLiteral("code id_token"));
    // Apple requires this mode when a scope is requested.
    add(QStringLiteral("response_mode"), QStringLiteral("form_post"));
    add(QStringLiteral("scope"), QStringLiteral("email"));
    // Only the hash leaves through the browser. Apple copies it into the identity token, and the
    // raw nonce travels separately with the token, so the identity service can compare the two.
    add(QStringLiteral("nonce"), sha256Hex(authorization.nonce().reveal().toUtf8()));
    add(QStringLiteral("state"), authorization.stateValue());
    url.setQuery(query);
    // Checked again because a malformed authorization host leaves the URL with an empty host in
    // strict mode.
    if (!url.isValid() || url.host().isEmpty())
        return unexpected(VelmoraAccountError::invalidResponse());
    return url;
}

VelmoraMacDirectAppleSignIn::Result<QString> VelmoraMacDirectAppleSignIn::identityToken(
    const QUrl& callback, const VelmoraMacDirectAppleAuthorization& authorization)
{
    const QString state = authorization.stateValue();
    // The raw text is needed because QUrl reports an empty authority for both ":/complete" and
    // ":///complete"; only the text tells them apart.
    const QString text = callback.toString(QUrl::FullyEncoded);
    const QString scheme = VelmoraAppleSignInConfiguration::callbackScheme();
    // No authority at all (not even an empty one written as "//").
    if (!callback.isValid() || callback.scheme() != scheme || text.startsWith(scheme + QStringLiteral("://"))
        || !callback.authority().isEmpty() || callback.port() != -1 || callback.path() != u"/complete"
        || !callback.hasQuery())
        return unexpected(invalidResponse());
    const QList<std::pair<QString, QString>> items = queryItems(callback);
    // Tested before the cancel answer, so a cancellation carrying another attempt's state is an
    // invalid response, not a cancel.
    if (items.isEmpty() || items[0].first != u"state" || items[0].second != state)
        return unexpected(invalidResponse());
    if (items.size() == 2 && items[1].first == u"error" && items[1].second == u"cancelled" && !callback.hasFragment())
        return unexpected(cancelled());
    // Exactly two items are accepted, so a repeated or extra parameter fails as well.
    if (items.size() != 2 || items[1].first != u"key" || !callback.hasFragment())
        return unexpected(invalidResponse());
    const std::optional<QByteArray> serviceKey = decodeBase64URL(items[1].second, kMaxKeyCharacters);
    const std::optional<QByteArray> sealed = decodeBase64URL(callback.fragment(QUrl::FullyDecoded), kMaxSealedTokenCharacters);
    if (!serviceKey || !sealed)
        return unexpected(invalidResponse());
    // Combines this attempt's private key with the service's public key; a key that gives no
    // secret ends the attempt.
    const std::optional<QByteArray> secret = authorization.privateKey().sharedSecret(*serviceKey);
    if (!secret)
        return unexpected(invalidResponse());
    // The same bytes serve as derivation info and as additional data, so a token sealed for
    // another state does not open.
    const QByteArray stateBytes = state.toUtf8();
    const std::optional<QByteArray> key = apple_sign_in_crypto::hkdfSha256(*secret, keyDerivationSalt(), stateBytes, 32);
    if (!key)
        return unexpected(invalidResponse());
    const std::optional<QByteArray> plaintext = apple_sign_in_crypto::openSealedBox(*key, *sealed, stateBytes);
    if (!plaintext || plaintext->isEmpty())
        return unexpected(invalidResponse());
    // Stateless decoding reports a character cut off at the end as an error instead of holding it
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString performs the decoding; with auto it would be put off, and hasError
    // below would be asked too early.
    QString token = decoder.decode(*plaintext);
    if (decoder.hasError() || token.isEmpty())
        return unexpected(invalidResponse());
    return token;
}

QCoro::Task<VelmoraMacDirectAppleSignIn::Result<VelmoraAppleCredential>> VelmoraMacDirectAppleSignIn::authorize(
    Cancellation* cancellation)
{
    auto authorization = VelmoraMacDirectAppleAuthorization::make();
    if (!authorization)
        co_return unexpected(Failure(authorization.error()));
    const Expected<QUrl, VelmoraAccountError> url = authorizationURL(*authorization, m_configuration);
    if (!url)
        co_return unexpected(Failure(url.error()));

    // The handler below holds a reference to this object, so it has to be removed on each path
    // that leaves the function after it was added.
    BrowserSignInWait wait;
    const QString scheme = VelmoraAppleSignInConfiguration::callbackScheme();
    const QString state = authorization->stateValue();
    // Only the callback of this attempt is taken: its scheme, its state as the first item, once.
    const int handler = m_router->addHandler([&wait, scheme, state](const QUrl& opened) {
        // A second callback after the wait has ended is not taken.
        if (wait.isFinished() || opened.scheme() != scheme)
            return false;
        const QList<std::pair<QString, QString>> items = queryItems(opened);
        // A late callback from an earlier attempt fails this test and leaves the current wait
        // running.
        if (items.isEmpty() || items[0].first != u"state" || items[0].second != state)
            return false;
        return wait.finish(opened);
    });
    // The handler is registered before the browser opens, so even an immediate callback finds it.
    if (!m_opener->open(*url)) {
        m_router->removeHandler(handler);
        co_return unexpected(invalidResponse());
    }
    m_browserSession = true;
    // The last argument is the failure given on time-out, which keeps a time-out distinct from a
    // cancellation.
    const BrowserSignInWait::Outcome callback =
        co_await wait.wait(*m_scheduler, m_configuration.timeout, cancellation, invalidResponse());
    // Runs for success and failure alike, before the outcome is looked at.
    m_router->removeHandler(handler);
    m_browserSession = false;
    if (!callback)
        co_return unexpected(callback.error());
    // The private key has stayed in this coroutine's frame during the wait; the callback can be
    // opened only with it.
    Result<QString> token = identityToken(*callback, *authorization);
    if (!token)
        co_return unexpected(token.error());
    co_return VelmoraAppleCredential{RedactedString(std::move(*token)), authorization->nonce()};
}

// The client is taken by value so the coroutine owns it across suspensions; the presenter is a
// reference and must outlive the task.
QCoro::Task<Expected<VelmoraAccountAuthentication, VelmoraAccountFailure>> signInWithApple(
    VelmoraAccountClient client, VelmoraMacDirectAppleSignIn& presenter, Cancellation* cancellation)
{
    auto credential = co_await presenter.authorize(cancellation);
    if (!credential)
        co_return unexpected(credential.error());
    // Passes the raw nonce, not the hash sent to Apple. The cancellation object covers only the
    // browser step above.
    auto signedIn = co_await client.signInWithApple(credential->identityToken.reveal(), credential->rawNonce.reveal());
    co_return signedIn;
}

} // namespace velmora
