/*
 * Runs the account operations against the identity service, and the deletion of account data
 * against the bridge. The public methods copy the client into a coroutine, which builds a JSON or
 * form body and sends it; identityCall then judges the status and parses the answer before the
 * coroutine decodes it. Failures are returned as values, and a step that fails ends the operation.
 * Two operations depend on order: a refresh exchanges the token before looking up its account, and
 * an account deletion removes the bridge data, then the local data, then the sign-in itself.
 */
#include "VelmoraRelay/account/velmora_account_client.h"

#include "VelmoraRelay/account/account_client_support.h"
#include "VelmoraRelay/account/account_service_checks.h"

#include "VelmoraRelay/platform/json.h"

#include <QCoroTask>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace velmora {

namespace {

using account_client_detail::Authentication;
using account_client_detail::Client;
using account_client_detail::Result;
using account_client_detail::decodeWith;
using account_client_detail::formEncoded;
using account_client_detail::sendWithAttestation;

const QString& qaUnavailable()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const QString text = QStringLiteral("This operation is unavailable in isolated delivery QA.");
    return text;
}

// Told to a user whose password was accepted but whose account is not on the QA configuration's
// approved list.
const QString& qaAccountNotApproved()
{
    static const QString text = QStringLiteral("Select the approved QA account. No account data was connected.");
    return text;
}

// The presence of a QA configuration switches the mode on, whatever it contains.
bool qaActive(const Client& client) { return client.qaConfiguration.has_value(); }

// Every operation starts here: the refusal of the operations that isolated QA runs must not reach,
// then the configuration check.
Expected<void, VelmoraAccountError> begin(const Client& client, bool refusedUnderQA)
{
    // Sign-up, Apple sign-in, password reset and account deletion pass true; password sign-in,
    // Google sign-in and refresh pass false. The refusal comes before validation, so under QA it
    // reads the same with a faulty configuration.
    if (refusedUnderQA && qaActive(client))
        return unexpected(VelmoraAccountError::service(qaUnavailable()));
    return client.configuration.validate();
}

// The bytes of a JSON body written with the default settings.
QByteArray encoded(const boost::json::value& value)
{
    // Objects of texts and Booleans always write.
    return json::write(value).value_or(QByteArray("{}"));
}

// Whether an identity call carries the session's sign-in (a refresh or identity token), so that a
// refusal of that token reads as the sign-in having expired.
enum class Carries { credentials, signIn };

// One identity call: POST, 60 s, the body and its type, the attestation token when there is one;
// then the answer checked and parsed.
QCoro::Task<Result<boost::json::value>> identityCall(Client client, QUrl url, QByteArray body, QByteArray contentType,
                                                     Carries carries = Carries::credentials)
{
    RelayRequest request;
    request.url = std::move(url);
    request.method = "POST";
    request.body = std::move(body);
    request.setHeader("Content-Type", contentType);
    auto answer = co_await sendWithAttestation(client.session, std::move(request));
    if (!answer)
        co_return unexpected(answer.error());
    // Must come before checkResponse, which has no case for these codes: TOKEN_EXPIRED would
    // otherwise read as the service being unavailable, and the user would not be told to sign in
    // again.
    if (carries == Carries::signIn && Client::refusesSignIn(answer->status, answer->body))
        co_return unexpected(signInExpiredError());
    // From here on the status is known to be 2xx; what follows can fail just on the form of the
    // body.
    if (auto checked = Client::checkResponse(answer->status, answer->body); !checked)
        co_return unexpected(checked.error());
    auto parsed = json::parse(answer->body);
    if (!parsed)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    co_return std::move(*parsed);
}

// Adds the address with its API key and the JSON encoding to identityCall. The path is a view kept
// across the wait, so it must refer to text that lives long enough; the callers pass literals.
QCoro::Task<Result<boost::json::value>> identityJsonCall(Client client, QStringView path, boost::json::value body,
                                                         Carries carries = Carries::credentials)
{
    auto url = client.endpointURL(client.configuration.identityEndpoint, path);
    if (!url)
        co_return unexpected(url.error());
    co_return co_await identityCall(std::move(client), *url, encoded(body), "application/json", carries);
}

// "localId", "email", "idToken", "refreshToken" (texts, required), "isNewUser" (optional Boolean).
std::optional<Authentication> signInResponse(const boost::json::value& value)
{
    // A required key that is missing or of another type leaves no value, which the callers report
    // as invalidResponse.
    return decodeWith(value, [](const json::KeyedDecoder& o) {
        Authentication authentication;
        authentication.identity.userID = o.required<QString>("localId");
        authentication.identity.email = o.required<QString>("email");
        authentication.idToken = RedactedString(o.required<QString>("idToken"));
        authentication.refreshToken = RedactedString(o.required<QString>("refreshToken"));
        // An answer without the key counts as a sign-in to an existing account.
        authentication.isNewUser = o.optional<bool>("isNewUser").value_or(false);
        return authentication;
    });
}

// Shared by signIn and signUp, which differ in path and flags. Sign-up is refused under QA and so
// needs no account check; sign-in is let through and has its account checked once the answer names
// it.
QCoro::Task<Result<Authentication>> passwordCall(Client client, QStringView path, QString email, QString password,
                                                 bool refusedUnderQA, bool checksQAAccount)
{
    // Settled before the password is put into a body, so a configuration that fails sends nothing.
    if (auto ready = begin(client, refusedUnderQA); !ready)
        co_return unexpected(ready.error());
    boost::json::object body;
    body["email"] = json::makeString(email);
    body["password"] = json::makeString(password);
    // Asks for the tokens; without them signInResponse would find its required keys missing.
    body["returnSecureToken"] = true;
    // Both QA values are taken now because the client is moved into the call below.
    const bool qa = qaActive(client);
    const std::optional<VelmoraQAConfiguration> qaConfiguration = client.qaConfiguration;
    auto answer = co_await identityJsonCall(std::move(client), path, std::move(body));
    if (!answer)
        co_return unexpected(answer.error());
    std::optional<Authentication> authentication = signInResponse(*answer);
    if (!authentication)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    // The user identifier is known just from the answer, so the service has already signed the
    // user in. Returning the error here keeps the tokens from the caller.
    if (checksQAAccount && qa && !qaConfiguration->approves(authentication->identity.userID))
        co_return unexpected(VelmoraAccountError::service(qaAccountNotApproved()));
    co_return std::move(*authentication);
}

// Exchanges a provider's identity token for the account's own tokens.
QCoro::Task<Result<Authentication>> federatedCall(Client client, QString idToken, QString providerID,
                                                  QString rawNonce, bool refusedUnderQA)
{
    if (auto ready = begin(client, refusedUnderQA); !ready)
        co_return unexpected(ready.error());
    // The provider's fields form a small form-encoded text, which then travels as one JSON string.
    // With token "abc" and nonce "n1" for Apple it reads
    // id_token=abc&providerId=apple.com&nonce=n1; without a nonce the last pair is left out.
    QByteArray postBody = formEncoded({{"id_token", idToken}, {"providerId", providerID}});
    if (!rawNonce.isEmpty())
        postBody += "&" + formEncoded({{"nonce", rawNonce}});
    boost::json::object body;
    // Form encoding leaves ASCII alone, so reading the bytes as Latin-1 changes nothing.
    body["postBody"] = json::makeString(QString::fromLatin1(postBody));
    body["requestUri"] = json::makeString(QStringLiteral("https://") + client.configuration.authDomain
                                          + QStringLiteral("/__/auth/handler"));
    body["returnSecureToken"] = true;
    body["returnIdpCredential"] = false;
    // Isolated QA sign-ins never create accounts.
    if (qaActive(client))
        body["autoCreate"] = false;
    auto answer = co_await identityJsonCall(std::move(client), u"/v1/accounts:signInWithIdp", std::move(body));
    if (!answer)
        co_return unexpected(answer.error());
    std::optional<Authentication> authentication = signInResponse(*answer);
    if (!authentication)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    co_return std::move(*authentication);
}

// The answer's fields are not read; a 2xx status with a JSON body is success. An unknown address
// comes back as invalidCredentials, through the EMAIL_NOT_FOUND case of checkResponse.
QCoro::Task<Result<void>> passwordResetCall(Client client, QString email)
{
    if (auto ready = begin(client, true); !ready)
        co_return unexpected(ready.error());
    boost::json::object body;
    body["requestType"] = "PASSWORD_RESET";
    body["email"] = json::makeString(email);
    auto answer = co_await identityJsonCall(std::move(client), u"/v1/accounts:sendOobCode", std::move(body));
    if (!answer)
        co_return unexpected(answer.error());
    co_return {};
}

// Takes two calls, because the token answer names the user but has no email address, which the
// identity needs. The result carries the refresh token from the answer, so a caller must store
// that one in place of the token it passed in.
QCoro::Task<Result<Authentication>> refreshCall(Client client, QString refreshToken)
{
    if (auto ready = begin(client, false); !ready)
        co_return unexpected(ready.error());
    auto tokenURL = client.endpointURL(client.configuration.tokenEndpoint, u"/v1/token");
    if (!tokenURL)
        co_return unexpected(tokenURL.error());
    const QByteArray form = formEncoded({{"grant_type", QStringLiteral("refresh_token")}, {"refresh_token", refreshToken}});
    // The client is copied here, not moved, because the lookup below still needs it.
    auto answer = co_await identityCall(client, *tokenURL, form, "application/x-www-form-urlencoded", Carries::signIn);
    if (!answer)
        co_return unexpected(answer.error());
    struct Refreshed {
        QString refreshToken;
        QString idToken;
        QString userId;
    };
    // This endpoint spells its keys with underscores, unlike the sign-in answers, so
    // signInResponse cannot read them.
    const std::optional<Refreshed> refreshed = decodeWith(*answer, [](const json::KeyedDecoder& o) {
        return Refreshed{o.required<QString>("refresh_token"), o.required<QString>("id_token"),
                         o.required<QString>("user_id")};
    });
    if (!refreshed)
        co_return unexpected(VelmoraAccountError::invalidResponse());

    // The lookup is asked with the new identity token, so it also shows that the service accepts
    // that token.
    boost::json::object lookupBody;
    lookupBody["idToken"] = json::makeString(refreshed->idToken);
    auto lookup = co_await identityJsonCall(std::move(client), u"/v1/accounts:lookup", std::move(lookupBody), Carries::signIn);
    if (!lookup)
        co_return unexpected(lookup.error());
    const std::optional<std::vector<VelmoraAccountIdentity>> users = decodeWith(*lookup, [](const json::KeyedDecoder& o) {
        // One entry without localId or email fails the whole list, even though just the first is
        // used afterwards.
        const json::UnkeyedDecoder list = o.at("users").array();
        std::vector<VelmoraAccountIdentity> out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json::KeyedDecoder user = list.at(i).object();
            out.push_back({user.required<QString>("localId"), user.required<QString>("email")});
        }
        return out;
    });
    // The token must belong to the account the lookup names.
    if (!users || users->empty() || users->front().userID != refreshed->userId)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    Authentication authentication;
    authentication.identity = users->front();
    authentication.idToken = RedactedString(refreshed->idToken);
    authentication.refreshToken = RedactedString(refreshed->refreshToken);
    co_return authentication;
}

// Deletes what the bridge holds and returns its receipt; the sign-in at the identity service is
// not touched. It serves both deleteAccountData and the first step of deleteAccountCall.
QCoro::Task<Result<VelmoraAccountDeletionReceipt>> deleteDataCall(Client client, Authentication authentication)
{
    const QUrl& base = client.configuration.bridgeURL;
    if (auto checked = normalizedAccountServiceURL(base); !checked)
        co_return unexpected(checked.error());
    RelayRequest request;
    request.url = appendingPathComponent(base, u"v1/account/data");
    request.method = "DELETE";
    request.setHeader("Authorization", "Bearer " + authentication.idToken.reveal().toUtf8());
    request.setHeader("Content-Type", "application/json");
    const QUrl asked = request.url;
    auto answer = co_await sendWithAttestation(client.session, std::move(request));
    if (!answer)
        co_return unexpected(answer.error());
    // A receipt from another address must not count as proof that the data is gone.
    if (answer->url != asked)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    if (auto checked = Client::checkResponse(answer->status, answer->body); !checked)
        co_return unexpected(checked.error());
    auto receipt = json::decodeJson<VelmoraAccountDeletionReceipt>(answer->body);
    if (!receipt)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    co_return std::move(*receipt);
}

// The sign-in goes last because the earlier steps need its token and a retry needs the account. An
// early return before the final call therefore leaves the user able to sign in and start again.
QCoro::Task<Result<void>> deleteAccountCall(Client client, Authentication authentication, Client::Cleanup cleanup)
{
    if (auto ready = begin(client, true); !ready)
        co_return unexpected(ready.error());
    // Both arguments are copied, as the client and the token are used again for the last call.
    auto receipt = co_await deleteDataCall(client, authentication);
    if (!receipt)
        co_return unexpected(receipt.error());
    // A 2xx answer alone does not allow the next step: the receipt itself must say that the
    // deletion is complete enough.
    if (!receipt->isAcceptable())
        co_return unexpected(VelmoraAccountError::service(
            QStringLiteral("Account data cleanup is incomplete. Your sign-in is preserved for retry.")));
    // The callback gets the receipt so that it can clear local data, and its error stops the
    // deletion. Without a callback, going on is allowed when the receipt retires no tenants; with
    // one retired tenant the operation ends here, although the bridge data is already deleted.
    if (cleanup) {
        auto cleaned = co_await cleanup(*receipt);
        if (!cleaned)
            co_return unexpected(cleaned.error());
    } else if (!receipt->retiredTenantIDs.isEmpty()) {
        co_return unexpected(VelmoraAccountError::service(QStringLiteral(
            "Account data is deleted, but local device cleanup is incomplete. Sign-in is preserved for retry.")));
    }
    boost::json::object body;
    body["idToken"] = json::makeString(authentication.idToken.reveal());
    // CREDENTIAL_TOO_OLD_LOGIN_AGAIN is reported here as an expired sign-in. The bridge data is
    // gone by then, and calling again after a new sign-in repeats the whole sequence from
    // deleteDataCall.
    auto answer = co_await identityJsonCall(std::move(client), u"/v1/accounts:delete", std::move(body), Carries::signIn);
    if (!answer)
        co_return unexpected(answer.error());
    co_return {};
}

} // namespace

QCoro::Task<Result<Authentication>> VelmoraAccountClient::signIn(QString email, QString password) const
{
    return passwordCall(*this, u"/v1/accounts:signInWithPassword", std::move(email), std::move(password), false, true);
}

QCoro::Task<Result<Authentication>> VelmoraAccountClient::signUp(QString email, QString password) const
{
    return passwordCall(*this, u"/v1/accounts:signUp", std::move(email), std::move(password), true, false);
}

QCoro::Task<Result<Authentication>> VelmoraAccountClient::signInWithGoogle(QString idToken, QString) const
{
    // The identity token alone proves the Google sign-in; the access token is not sent.
    return federatedCall(*this, std::move(idToken), QStringLiteral("google.com"), {}, false);
}

// Unlike Google sign-in, this passes the raw nonce on, for the service to match with the one in
// Apple's token, and it is refused under QA.
QCoro::Task<Result<Authentication>> VelmoraAccountClient::signInWithApple(QString idToken, QString rawNonce) const
{
    return federatedCall(*this, std::move(idToken), QStringLiteral("apple.com"), std::move(rawNonce), true);
}

QCoro::Task<Result<void>> VelmoraAccountClient::sendPasswordReset(QString email) const
{
    return passwordResetCall(*this, std::move(email));
}

QCoro::Task<Result<Authentication>> VelmoraAccountClient::refresh(QString refreshToken) const
{
    return refreshCall(*this, std::move(refreshToken));
}

QCoro::Task<Result<void>> VelmoraAccountClient::deleteAccount(Authentication authentication, Cleanup cleanup) const
{
    return deleteAccountCall(*this, std::move(authentication), std::move(cleanup));
}

// Leaves the sign-in and local data as they are; deleteAccount is the operation that goes further.
QCoro::Task<Result<VelmoraAccountDeletionReceipt>> VelmoraAccountClient::deleteAccountData(
    Authentication authentication) const
{
    return deleteDataCall(*this, std::move(authentication));
}

Expected<QUrl, VelmoraAccountError> VelmoraAccountClient::endpointURL(const QUrl& endpoint, QStringView path) const
{
    // The session's own rule on addresses is asked before the API key is added and before a body
    // with a password or token exists for this address.
    if (!endpoint.isValid() || !session.admits(endpoint))
        return unexpected(VelmoraAccountError::notConfigured());
    // The path is joined as text so that a path in the endpoint is kept: "/base" and "/v1/token"
    // give "/base/v1/token". Any query or fragment has to go first, or the path would land inside
    // it.
    QUrl url(endpoint.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment) + path.toString(),
             QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return unexpected(VelmoraAccountError::invalidResponse());
    // Encoding keeps the key one parameter: "a+b&c" becomes key=a%2Bb%26c, where a plain & would
    // begin a second one.
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(configuration.apiKey.toUtf8().toPercentEncoding()),
                 QUrl::StrictMode);
    if (!url.isValid())
        return unexpected(VelmoraAccountError::invalidResponse());
    return url;
}

// Maps an answer's status and body to success or to the error shown to the user. The body is read
// just when the status is outside 200 to 299, and the bridge's form of error is tried before the
// identity service's, since "error" is a text in one and an object in the other.
Expected<void, VelmoraAccountError> VelmoraAccountClient::checkResponse(std::optional<int> status, QByteArrayView body)
{
    if (!status)
        return unexpected(VelmoraAccountError::invalidResponse());
    if (*status >= 200 && *status <= 299)
        return {};
    const auto unavailable = [] {
        return unexpected(VelmoraAccountError::service(QStringLiteral("The account service is unavailable. Please try again.")));
    };
    auto parsed = json::parse(body);
    if (parsed && parsed->is_object()) {
        const boost::json::object& object = parsed->get_object();
        const auto error = object.find("error");
        // A bridge error: {"error": "<code>"}.
        if (error != object.end() && error->value().is_string())
            return unexpected(VelmoraAccountError::service(QStringLiteral("Velmora couldn’t finish that. Try again.")));
    }
    const std::optional<QString> code = identityErrorCode(body);
    // A body without a code, such as a proxy's HTML page with status 502, gets the general text.
    if (!code)
        return unexpected(unavailable().error);
    using Kind = VelmoraAccountError::Kind;
    // An address the service cannot take is refused like a wrong one (the identity client does so too).
    if (*code == u"INVALID_LOGIN_CREDENTIALS" || *code == u"EMAIL_NOT_FOUND" || *code == u"INVALID_PASSWORD"
        || *code == u"INVALID_EMAIL")
        return unexpected(VelmoraAccountError::of(Kind::invalidCredentials));
    if (*code == u"EMAIL_EXISTS")
        return unexpected(VelmoraAccountError::of(Kind::emailAlreadyInUse));
    if (*code == u"WEAK_PASSWORD" || *code == u"PASSWORD_DOES_NOT_MEET_REQUIREMENTS")
        return unexpected(VelmoraAccountError::of(Kind::weakPassword));
    if (*code == u"TOO_MANY_ATTEMPTS_TRY_LATER")
        return unexpected(VelmoraAccountError::service(QStringLiteral("Too many attempts. Wait a moment and try again.")));
    // Codes without a case above end here, for example USER_DISABLED on a password sign-in.
    return unexpected(unavailable().error);
}

std::optional<QString> VelmoraAccountClient::identityErrorCode(QByteArrayView body)
{
    // The identity service's envelope: {"error": {"message": "<code>[ : <explanation>]", ...}}.
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const boost::json::value* envelope = parsed->get_object().if_contains("error");
    const boost::json::value* text = envelope && envelope->is_object() ? envelope->get_object().if_contains("message") : nullptr;
    if (!text || !text->is_string())
        return std::nullopt;
    // Built from pointer and length, so the text need not end in a zero byte.
    const QString message = QString::fromUtf8(text->get_string().data(), qsizetype(text->get_string().size()));
    const qsizetype separator = message.indexOf(QLatin1String(" : "));
    // Cuts off the explanation so that callers can compare codes for equality: "WEAK_PASSWORD :
    // Too short" gives "WEAK_PASSWORD", and a message without the separator is returned whole.
    return separator < 0 ? message : message.left(separator);
}

// Decides by the code and not by the particular status. A missing status, a success or an
// unreadable body is no refusal, so a network fault or an outage does not end the sign-in.
bool VelmoraAccountClient::refusesSignIn(std::optional<int> status, QByteArrayView body)
{
    if (!status || (*status >= 200 && *status <= 299))
        return false;
    const std::optional<QString> code = identityErrorCode(body);
    if (!code)
        return false;
    static const QStringList refusals = {
        QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("USER_NOT_FOUND"),
        QStringLiteral("USER_DISABLED"),         QStringLiteral("INVALID_ID_TOKEN"),
        QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"),
    };
    // The whole code must match. TOO_MANY_ATTEMPTS_TRY_LATER is not listed, so it goes on to
    // checkResponse and the user is asked to wait, not to sign in again.
    return refusals.contains(*code);
}

} // namespace velmora
