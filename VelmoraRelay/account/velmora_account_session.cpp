/*
 * Runs the account's sign-in state: it signs in, restores, signs out, deletes the account and
 * reads another computer's snapshot, publishing each field through a setter that emits its change
 * signal. Operations are coroutines tied together by a generation counter. Signing in, signing
 * out, restoring with a stored token and finishing a deletion advance it, and an operation that
 * resumes under an older number drops its result. The session can be destroyed while a coroutine
 * waits, so a QPointer is tested after a suspension before members are touched again. A new
 * authentication is published first, then its refresh token is saved, then the connect step runs.
 */
#include "VelmoraRelay/account/velmora_account_session.h"

#include "VelmoraRelay/account/account_service_checks.h"

#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"

#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QCoroTask>

namespace velmora {

namespace {

using Kind = VelmoraAccountError::Kind;
using Snapshot = VelmoraRemoteComputerSnapshot;
using RemoteError = VelmoraRemoteComputerError;
using RemoteRead = Expected<std::optional<Snapshot>, VelmoraRemoteComputerReadError>;

// Names handed to the product event sink. A password sign-in that works logs "setup_started" and
// then "login"; if the connect step fails afterwards, "setup_failed" follows as a third event.
const QString kSetupStarted = QStringLiteral("setup_started");
const QString kSetupFailed = QStringLiteral("setup_failed");
const QString kLogin = QStringLiteral("login");
const QString kSignUp = QStringLiteral("sign_up");

// The one answer for work that has lost its place: the generation moved on, the account changed,
// or the session object is gone.
VelmoraAccountFailure sessionSuperseded() { return VelmoraAccountError::of(Kind::operationSuperseded); }

// Shown as it stands: the QA configuration's refusal is not looked up.
VelmoraAccountFailure qaRefusal()
{
    return VelmoraAccountError::service(QStringLiteral("Select the approved QA account. No account data was connected."));
}

// An identity of the cloud document listener is never admitted as the account's owner.
bool isSynchronisationAccount(const VelmoraAccountAuthentication& authentication)
{
    return isSynchronisationIdentity(authentication.identity.userID, authentication.idToken.reveal());
}

// A cancellation exists only as a transport error, so a failure of another sort has no transport
// part here and counts as a real failure.
bool isCancellation(const VelmoraAccountFailure& failure)
{
    const VelmoraAccountTransportError* transport = failure.transportError();
    return transport && transport->kind == VelmoraAccountTransportError::Kind::cancelled;
}

QString trimmedEmail(const QString& email) { return email.trimmed(); }

// Copies the snapshot request field by field into the form the account connection sends. The
// attestation header is not part of it; the caller adds that afterwards.
RelayRequest relayRequestOf(const VelmoraRemoteComputerRequest& request)
{
    RelayRequest relay;
    relay.url = request.url;
    relay.method = request.method;
    for (const auto& [name, value] : request.headers)
        relay.headers.append(RelayHeader(name, value));
    relay.body = request.body;
    relay.timeout = request.timeout;
    return relay;
}

} // namespace

// One sign-in attempt in a shape all the entry points share, so that performSignIn can run the
// same steps for each. The kind decides what the two strings mean and which client call they go
// to.
struct VelmoraAccountSession::SignInRequest {
    enum class Kind { password, signUp, google, appleCredential, appleWeb };
    Kind kind = Kind::password;
    // The event logged on success, unless the service reports a newly created account, which is
    // logged as a sign-up instead.
    QString successEvent;
    QString first;  // e-mail, or the identity token
    QString second; // password, access token or raw nonce
    // Filled for appleWeb alone, where the token and nonce are not known yet and have to be asked
    // for while the attempt runs.
    AppleCredentialSource credential;
};

// A null clock falls back to the shared system clock, so the freshness test of the identity token
// can rely on m_clock being set.
VelmoraAccountSession::VelmoraAccountSession(VelmoraAccountClient client, VelmoraAccountTokenStore tokenStore,
                                             VelmoraDurableDeviceConfiguration durableDevice,
                                             std::optional<VelmoraQAConfiguration> qa, Clock* clock, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_tokenStore(std::move(tokenStore))
    , m_durableDevice(std::move(durableDevice))
    , m_qaConfiguration(std::move(qa))
    , m_clock(clock ? clock : &SystemClock::shared())
{
}

// Empties the mirror, so that whoever reads it after this point finds no signed-in context instead
// of that of a destroyed session.
VelmoraAccountSession::~VelmoraAccountSession() { m_contextMirror->set(std::nullopt); }

void VelmoraAccountSession::setConnectStep(ConnectStep step) { m_connectStep = std::move(step); }
void VelmoraAccountSession::setProductEventSink(ProductEventSink sink) { m_productEvents = std::move(sink); }

// ---- published fields: every assignment is announced ----

void VelmoraAccountSession::setIdentity(std::optional<VelmoraAccountIdentity> identity)
{
    // The mirror is brought up to date before the signal goes out, so a slot that reads it sees
    // the new account.
    m_identity = std::move(identity);
    mirrorContext();
    emit identityChanged();
}

// The single way the authentication is replaced. The identity is copied out before the move, and
// the member is assigned before identityChanged fires, so a slot finds both already matching.
void VelmoraAccountSession::setAuthentication(std::optional<Authentication> authentication)
{
    // The identity published is always the authentication's own.
    std::optional<VelmoraAccountIdentity> identity;
    if (authentication)
        identity = authentication->identity;
    m_authentication = std::move(authentication);
    setIdentity(std::move(identity));
}

void VelmoraAccountSession::setHasCompletedInitialRestore(bool value)
{
    m_hasCompletedInitialRestore = value;
    emit hasCompletedInitialRestoreChanged();
}

void VelmoraAccountSession::setBusy(bool value)
{
    m_isBusy = value;
    emit isBusyChanged();
}

void VelmoraAccountSession::setVerifiedOwnerContext(std::optional<VelmoraVerifiedRelayContext> context)
{
    m_verifiedOwnerContext = std::move(context);
    emit verifiedOwnerContextChanged();
}

void VelmoraAccountSession::setOwnedRelays(QList<VelmoraOwnedRelay> relays)
{
    m_ownedRelays = std::move(relays);
    emit ownedRelaysChanged();
}

void VelmoraAccountSession::setOwnedDevices(QList<VelmoraAccountDevice> devices)
{
    m_ownedDevices = std::move(devices);
    emit ownedDevicesChanged();
}

void VelmoraAccountSession::setSelectedRelayTenantID(std::optional<QString> relay)
{
    m_selectedRelayTenantID = std::move(relay);
    emit selectedRelayTenantIDChanged();
}

void VelmoraAccountSession::setStatusMessage(QString text)
{
    m_statusMessage = std::move(text);
    emit statusMessageChanged();
}

void VelmoraAccountSession::setErrorMessage(QString text)
{
    m_errorMessage = std::move(text);
    emit errorMessageChanged();
}

void VelmoraAccountSession::logEvent(const QString& event)
{
    if (m_productEvents)
        m_productEvents(event);
}

// The end of a failed operation: while it is current, the failure's text (and, unless it was a
// cancellation and `logsFailure`, the setup failure event), then busy cleared.
void VelmoraAccountSession::failWith(Generation generation, const Failure& failure, bool logsFailure)
{
    // A superseded operation must leave the error text and the busy flag alone: by now they belong
    // to the operation that replaced it.
    if (!isGenerationCurrent(generation))
        return;
    if (logsFailure && !isCancellation(failure))
        logEvent(kSetupFailed);
    setErrorMessage(failure.localizedDescription());
    setBusy(false);
}

// ---- shared machinery ----

bool VelmoraAccountSession::isCurrent(const VelmoraAccountOperationContext& context) const
{
    // Both halves must match. A context {A, 5} stops being current when the generation reaches 6,
    // even if A signs in again, and also when the identity is cleared while the generation stays
    // at 5.
    return context.generation == m_generation && m_identity && m_identity->userID == context.accountID;
}

std::optional<VelmoraAccountOperationContext> VelmoraAccountSession::currentContext() const
{
    if (!m_identity)
        return std::nullopt;
    return VelmoraAccountOperationContext{m_identity->userID, m_generation};
}

void VelmoraAccountSession::mirrorContext() { m_contextMirror->set(currentContext()); }

// Makes each context handed out earlier stale in one step. The identity is not changed here, so
// until the caller replaces it the mirror pairs the old account with the new number.
VelmoraAccountSession::Generation VelmoraAccountSession::advanceGeneration()
{
    ++m_generation;
    mirrorContext();
    return m_generation;
}

// Needs three things at once: a verification that was made, that it was made under the present
// account and generation, and that the selected relay is the one verified. Selecting another relay
// therefore makes this false without clearing the verification.
bool VelmoraAccountSession::hasVerifiedSelectedRelay() const
{
    return m_verifiedOwnerContext && isCurrent(m_verifiedOwnerContext->operation) && m_selectedRelayTenantID
        && *m_selectedRelayTenantID == m_verifiedOwnerContext->relayTenantID;
}

// Gives this device's identifier only when the stored record belongs to the signed-in account. The
// account is compared after the load, so a sign-out or a change of account during the wait yields
// no identifier.
QCoro::Task<std::optional<QString>> VelmoraAccountSession::localDeviceID() const
{
    if (!m_durableDevice.store.currentRecord)
        co_return std::nullopt;
    const QPointer<const VelmoraAccountSession> self(this);
    auto loading = m_durableDevice.store.currentRecord();
    auto record = co_await std::move(loading);
    // Two layers are unwrapped here: the read itself may have failed, and a read that worked may
    // have found no record. Both end as "no identifier".
    if (!self || !record || !*record || !m_identity || m_identity->userID != (*record)->accountID)
        co_return std::nullopt;
    co_return (*record)->deviceID;
}

// The lists go out only if the context they were fetched under is still current; false tells the
// caller that its lists were dropped.
bool VelmoraAccountSession::publishAccountLists(const VelmoraAccountOperationContext& context,
                                                QList<VelmoraOwnedRelay> relays, QList<VelmoraAccountDevice> devices)
{
    if (!isCurrent(context))
        return false;
    setOwnedRelays(std::move(relays));
    setOwnedDevices(std::move(devices));
    return true;
}

bool VelmoraAccountSession::publishVerifiedRelay(const VelmoraAccountOperationContext& context,
                                                 const QString& relayTenantID)
{
    if (!isCurrent(context))
        return false;
    // The context is stored with the relay, which lets hasVerifiedSelectedRelay notice later that
    // the verification has aged. It is set before the selection, so a slot on the selection change
    // already finds the matching verification.
    setVerifiedOwnerContext(VelmoraVerifiedRelayContext{context, relayTenantID});
    setSelectedRelayTenantID(relayTenantID);
    return true;
}

QCoro::Task<VelmoraAccountSession::Result<VelmoraAccountSession::Authentication>>
VelmoraAccountSession::freshAuthentication(Generation generation)
{
    const QPointer<VelmoraAccountSession> self(this);
    // The account signed in at the start, kept to compare with the answer: the stored token could
    // belong to another account by the time it is read. It stays empty when nobody is signed in,
    // and then the answer's account is accepted as it is.
    std::optional<QString> signedIn;
    if (m_identity)
        signedIn = m_identity->userID;
    auto loading = m_tokenStore.loadRefreshToken();
    const QString refreshToken = co_await std::move(loading);
    if (!self || !isGenerationCurrent(generation))
        co_return unexpected(sessionSuperseded());
    // An empty string is how the token store says that nothing is stored, so there is nothing to
    // exchange and the service is not asked.
    if (refreshToken.isEmpty())
        co_return unexpected(VelmoraAccountError::of(Kind::invalidCredentials));
    auto refreshing = m_client.refresh(refreshToken);
    auto refreshed = co_await std::move(refreshing);
    if (!self)
        co_return unexpected(sessionSuperseded());
    if (!refreshed) {
        // The order matters. Forgetting the token requires the generation to be current, and
        // ending the sign-in advances it; the other way round, the refused token would stay in
        // storage. Other failures, such as a lost connection, keep both the token and the sign-in.
        if (refreshed.error().isSignInExpired()) {
            auto forgetting = forgetRefusedRefreshToken(generation, refreshToken);
            co_await std::move(forgetting);
            if (!self)
                co_return unexpected(sessionSuperseded());
            if (signedIn)
                endRefusedSignIn(generation, *signedIn, refreshed.error());
        }
        co_return unexpected(refreshed.error());
    }
    // An answer that came too late, or one for another account than the one signed in at the
    // start, must not replace the published authentication.
    if (!isGenerationCurrent(generation) || (signedIn && refreshed->identity.userID != *signedIn))
        co_return unexpected(sessionSuperseded());
    if (isSynchronisationAccount(*refreshed))
        co_return unexpected(VelmoraAccountError::of(Kind::invalidCredentials));
    Authentication authentication = std::move(*refreshed);
    setAuthentication(authentication);
    // The exchange may rotate the refresh token.
    auto saving = m_tokenStore.saveRefreshToken(authentication.refreshToken.reveal());
    co_await std::move(saving);
    // A sign-out or a new sign-in may have come while the token was being saved. The caller then
    // gets no authentication to go on with, although the exchange itself worked.
    if (!self || !isGenerationCurrent(generation))
        co_return unexpected(sessionSuperseded());
    co_return authentication;
}

QCoro::Task<void> VelmoraAccountSession::forgetRefusedRefreshToken(Generation generation, QString refused)
{
    // Only the token that was refused goes, and only while no newer sign-in may have stored its own.
    if (!isGenerationCurrent(generation))
        co_return;
    const QPointer<VelmoraAccountSession> self(this);
    auto loading = m_tokenStore.loadRefreshToken();
    const QString stored = co_await std::move(loading);
    // Storage is read again because a save may have replaced the token during the exchange. With
    // "t1" refused and "t2" now stored, nothing is removed.
    if (!self || !isGenerationCurrent(generation) || stored != refused)
        co_return;
    auto removing = m_tokenStore.removeRefreshToken();
    co_await std::move(removing);
}

// Applies only while the account whose token was refused is still the one signed in under the same
// generation; otherwise a newer sign-in would be torn down for an old refusal.
void VelmoraAccountSession::endRefusedSignIn(Generation generation, const QString& accountID, const Failure& failure)
{
    if (!isGenerationCurrent(generation) || !m_identity || m_identity->userID != accountID)
        return;
    // Without a token the service takes, nothing of this sign-in can go on: it ends here, as a
    // sign-in that failed would (this device's records stay; no request could retire them), and
    // every operation begun under it drops what it gets back.
    QCoro::Task<Result<Generation>> clearing = clearLocalSignIn(false);
    Q_UNUSED(clearing); // never suspends without retiring a device
    // Has to follow the clearing, which empties the error text and sets busy. In the reverse order
    // the user would see no reason and the session would stay busy.
    setErrorMessage(failure.localizedDescription());
    setBusy(false);
}

// Hands out the held authentication while its identity token is still fresh and otherwise
// exchanges the refresh token. The refresh runs under the generation read here, so it fails as
// superseded if the sign-in changes meanwhile.
QCoro::Task<VelmoraAccountSession::Result<VelmoraAccountSession::Authentication>>
VelmoraAccountSession::currentAuthentication()
{
    if (!m_identity)
        co_return unexpected(VelmoraAccountError::of(Kind::invalidCredentials));
    const VelmoraAccountOperationContext context{m_identity->userID, m_generation};
    // The freshness test takes seconds and the clock gives milliseconds: 1500 becomes 1.5.
    const double now = double(m_clock->nowEpochMilliseconds()) / 1000.0;
    if (m_authentication && m_authentication->identity.userID == context.accountID
        && idTokenIsFresh(m_authentication->idToken.reveal(), now)) {
        // A copy: the task's promise moves from an lvalue of another type than its own.
        Authentication held = *m_authentication;
        co_return held;
    }
    auto refreshing = freshAuthentication(context.generation);
    auto refreshed = co_await std::move(refreshing);
    co_return refreshed;
}

// Starts a new generation and empties the published sign-in, giving back the number the caller
// must carry on with. Success leaves busy set, and the caller has to clear it. The stored refresh
// token is not touched. With retiringDevice the device records are retired first, and a failure
// there returns before the identity and the lists are cleared.
QCoro::Task<VelmoraAccountSession::Result<VelmoraAccountSession::Generation>>
VelmoraAccountSession::clearLocalSignIn(bool retiringDevice)
{
    // Copied now because the revocations further down still need this account's credentials.
    const std::optional<Authentication> previous = m_authentication;
    // From here every operation begun earlier is superseded.
    const Generation generation = advanceGeneration();
    if (m_durableDevice.lifecycle)
        m_durableDevice.lifecycle->disconnect(localizedText(u"Sign in to connect Velmora."));
    setVerifiedOwnerContext(std::nullopt);

    // Retiring comes before the identity is cleared, so that a failed save leaves the account
    // signed in and the sign-out can be tried again. The generation has advanced and the
    // connection is closed even then.
    if (retiringDevice) {
        const QPointer<VelmoraAccountSession> self(this);
        if (m_durableDevice.store.retireCurrentDevice) {
            auto retiring = m_durableDevice.store.retireCurrentDevice();
            auto retired = co_await std::move(retiring);
            if (!self)
                co_return unexpected(sessionSuperseded());
            if (!retired)
                co_return unexpected(retired.error());
        }
        // The watch's records are optional and are retired second. If this fails, the first store
        // has already been retired, and the next attempt goes through both again.
        if (m_durableDevice.watchStore && m_durableDevice.watchStore->retireCurrentDevice) {
            auto retiring = m_durableDevice.watchStore->retireCurrentDevice();
            auto retired = co_await std::move(retiring);
            if (!self)
                co_return unexpected(sessionSuperseded());
            if (!retired)
                co_return unexpected(retired.error());
        }
        // A newer reset ran while the records were saved: it owns the published state.
        if (!isGenerationCurrent(generation))
            co_return unexpected(sessionSuperseded());
        // Without a held authentication there is nothing to authorise the requests with, so no
        // revocation is started.
        if (previous) {
            // Runs on its own; its outcome is not reported (what is left stays queued).
            QCoro::Task<Result<void>> revocation = revokePendingDevices(*previous);
            Q_UNUSED(revocation);
        }
    }

    setOwnedRelays({});
    setOwnedDevices({});
    setSelectedRelayTenantID(std::nullopt);
    // Cleared a second time because the identity stays published while the records are retired,
    // and a verification made under the new generation could have been set during that wait.
    setVerifiedOwnerContext(std::nullopt);
    setAuthentication(std::nullopt);
    setStatusMessage(QString());
    setErrorMessage(QString());
    // Stays set for the rest of the caller's operation; each path that ends while its generation
    // is current has to clear it.
    setBusy(true);
    co_return generation;
}

// Works through one store's queue in order and stops at the first failure. An entry is removed
// only after the service confirmed it, so with three entries and a failure at the second, the
// first is gone and the other two wait for a later run.
QCoro::Task<VelmoraAccountSession::Result<void>> VelmoraAccountSession::revokePendingIn(VelmoraAccountClient client,
                                                                                         VelmoraLocalDeviceRecords store,
                                                                                         Authentication authentication)
{
    // A store that cannot list or cannot remove entries counts as having nothing to do. Without
    // the removal, a confirmed entry would be sent again on each run.
    if (!store.pendingRevocations || !store.removePendingRevocation)
        co_return {};
    const QString accountID = authentication.identity.userID;
    auto reading = store.pendingRevocations(accountID);
    auto pending = co_await std::move(reading);
    if (!pending)
        co_return unexpected(pending.error());
    for (const VelmoraPendingDeviceRevocation& entry : std::as_const(*pending)) {
        // The identifier comes from local storage, so its form is checked before it goes into a
        // request.
        if (!isValidAccountIdentifier(entry.requestID))
            co_return unexpected(VelmoraAccountError::invalidResponse());
        auto revoking = client.revokePendingRegistration(authentication, entry.requestID);
        auto answer = co_await std::move(revoking);
        if (!answer)
            co_return unexpected(answer.error());
        // The confirmation must name the very request that was sent and say that it was revoked;
        // any other answer leaves the entry queued.
        if (answer->requestID != entry.requestID || !answer->revoked)
            co_return unexpected(VelmoraAccountError::invalidResponse());
        auto removing = store.removePendingRevocation(entry.accountID, entry.requestID);
        auto removed = co_await std::move(removing);
        if (!removed)
            co_return unexpected(removed.error());
    }
    co_return {};
}

QCoro::Task<VelmoraAccountSession::Result<void>> VelmoraAccountSession::revokePendingDevices(Authentication authentication)
{
    // Copies, taken before the first suspension: the task runs on its own and touches nothing of
    // the session after that.
    const VelmoraAccountClient client = m_client;
    const VelmoraLocalDeviceRecords store = m_durableDevice.store;
    const std::optional<VelmoraLocalDeviceRecords> watchStore = m_durableDevice.watchStore;
    auto first = revokePendingIn(client, store, authentication);
    auto done = co_await std::move(first);
    // A failure in the first store ends the run, and the watch's queue is left as it was.
    if (!done)
        co_return done;
    if (watchStore) {
        auto second = revokePendingIn(client, *watchStore, authentication);
        auto watched = co_await std::move(second);
        co_return watched;
    }
    co_return {};
}

// Runs the injected step that follows a sign-in. Its boolean becomes the result of performSignIn,
// and with no step installed the answer is true, so signing in still succeeds.
QCoro::Task<VelmoraAccountSession::Result<bool>> VelmoraAccountSession::connect(Authentication authentication,
                                                                                 Generation generation,
                                                                                 std::optional<Authentication> previous)
{
    if (!m_connectStep)
        co_return true;
    auto connecting = m_connectStep(std::move(authentication), generation, std::move(previous));
    auto connected = co_await std::move(connecting);
    co_return connected;
}

// ---- sign-in completion ----

QCoro::Task<VelmoraAccountSession::Result<VelmoraAccountSession::Authentication>>
VelmoraAccountSession::authenticate(SignInRequest request)
{
    // The client copies itself and its arguments when a call starts.
    using RequestKind = SignInRequest::Kind;
    // Turns the shared request into the matching client call. Each call returns its task
    // unawaited, and performSignIn waits for it.
    switch (request.kind) {
    case RequestKind::password: return m_client.signIn(request.first, request.second);
    case RequestKind::signUp: return m_client.signUp(request.first, request.second);
    case RequestKind::google: return m_client.signInWithGoogle(request.first, request.second);
    case RequestKind::appleCredential: return m_client.signInWithApple(request.first, request.second);
    case RequestKind::appleWeb: return exchangeAppleCredential(std::move(request.credential));
    }
    // Reached only by a value outside the enumeration. The empty source makes the exchange answer
    // with an invalid response instead of signing in.
    return exchangeAppleCredential({});
}

// The path all sign-ins share: clear the old state, authenticate, check the account, publish, save
// the token, connect. Nothing is saved until the checks have passed, which is what lets
// recoverSignIn return to the previous account. There is no busy check: a later sign-in supersedes
// this one by advancing the generation.
QCoro::Task<bool> VelmoraAccountSession::performSignIn(SignInRequest request)
{
    const QPointer<VelmoraAccountSession> self(this);
    // Has to be copied before the clearing, which resets m_authentication; recovery and the
    // connect step both need it.
    const std::optional<Authentication> previous = m_authentication;
    auto clearing = clearLocalSignIn(false);
    auto cleared = co_await std::move(clearing);
    if (!self || !cleared)
        co_return false; // without retiring a device it cannot fail
    const Generation generation = *cleared;
    logEvent(kSetupStarted);

    // Taken out first, because the request is moved into the next call.
    const QString successEvent = request.successEvent;
    auto authenticating = authenticate(std::move(request));
    auto result = co_await std::move(authenticating);
    // Failures are dropped here as well as successes: an attempt that was replaced must not bring
    // back its own previous account over the newer one.
    if (!self || !isGenerationCurrent(generation))
        co_return false;
    if (!result) {
        auto recovering = recoverSignIn(generation, previous, result.error());
        const bool recovered = co_await std::move(recovering);
        co_return recovered;
    }
    if (isSynchronisationAccount(*result)) {
        auto recovering = recoverSignIn(generation, previous, VelmoraAccountError::of(Kind::invalidCredentials));
        const bool recovered = co_await std::move(recovering);
        co_return recovered;
    }
    // Checked before anything is published or saved, so a refused account leaves no token behind.
    if (m_qaConfiguration && !m_qaConfiguration->approves(result->identity.userID)) {
        auto recovering = recoverSignIn(generation, previous, qaRefusal());
        const bool recovered = co_await std::move(recovering);
        co_return recovered;
    }

    const Authentication authentication = std::move(*result);
    setAuthentication(authentication);
    auto saving = m_tokenStore.saveRefreshToken(authentication.refreshToken.reveal());
    co_await std::move(saving);
    if (!self || !isGenerationCurrent(generation))
        co_return false;
    // A Google or Apple sign-in that created the account is logged as "sign_up", although its
    // request carries "login".
    logEvent(authentication.isNewUser ? kSignUp : successEvent);

    auto connecting = connect(authentication, generation, previous);
    auto connected = co_await std::move(connecting);
    if (!self)
        co_return false;
    // The account stays signed in with its token saved; only the connection failed. The caller
    // gets false together with the error text.
    if (!connected) {
        failWith(generation, connected.error(), true);
        co_return false;
    }
    if (isGenerationCurrent(generation))
        setBusy(false);
    co_return *connected;
}

// Ends a failed attempt by putting the previous account back under the attempt's own generation
// and reconnecting it. The result is false either way, because the sign-in that was asked for did
// not happen. The relay and device lists emptied earlier are not refilled here.
QCoro::Task<bool> VelmoraAccountSession::recoverSignIn(Generation generation, std::optional<Authentication> previous,
                                                       Failure failure)
{
    if (!isGenerationCurrent(generation))
        co_return false;
    const QPointer<VelmoraAccountSession> self(this);
    if (previous) {
        // The stored refresh token was never touched: it still belongs to the previous account.
        setAuthentication(*previous);
        // The outcome is ignored so that the text shown afterwards is the reason the new sign-in
        // failed, not a reconnect error.
        auto reconnecting = connect(*previous, generation, std::nullopt);
        auto reconnected = co_await std::move(reconnecting);
        Q_UNUSED(reconnected);
    }
    // Reconnecting may take a while, and a sign-in begun during it owns the error text and busy
    // from then on.
    if (!self || !isGenerationCurrent(generation))
        co_return false;
    // A cancelled attempt shows nothing and logs nothing.
    if (!isCancellation(failure)) {
        logEvent(kSetupFailed);
        setErrorMessage(failure.localizedDescription());
    }
    setBusy(false);
    co_return false;
}

QCoro::Task<bool> VelmoraAccountSession::signIn(QString email, QString password)
{
    const QString address = trimmedEmail(email);
    // Checked before performSignIn, so an incomplete form leaves the present sign-in and the
    // connection as they are. The password is not trimmed: spaces in it count.
    if (address.isEmpty() || password.isEmpty()) {
        setErrorMessage(localizedText(u"Enter your email and password."));
        co_return false;
    }
    auto running = performSignIn(SignInRequest{SignInRequest::Kind::password, kLogin, address, password, {}});
    const bool signedIn = co_await std::move(running);
    co_return signedIn;
}

QCoro::Task<bool> VelmoraAccountSession::signUp(QString email, QString password)
{
    const QString address = trimmedEmail(email);
    if (address.isEmpty()) {
        setErrorMessage(localizedText(u"Enter your email address."));
        co_return false;
    }
    // User-perceived characters: an emoji of several code points counts once.
    const qsizetype length = graphemeCount(password);
    // Both ends are allowed: 10 and 64 characters pass, 9 and 65 are refused before anything is
    // sent.
    if (length < 10 || length > 64) {
        setErrorMessage(errorDescription(VelmoraAccountError::of(Kind::weakPassword)));
        co_return false;
    }
    auto running = performSignIn(SignInRequest{SignInRequest::Kind::signUp, kSignUp, address, password, {}});
    const bool signedIn = co_await std::move(running);
    co_return signedIn;
}

QCoro::Task<bool> VelmoraAccountSession::completeGoogleSignIn(QString idToken, QString accessToken)
{
    // Only the identity token is required here; the access token is passed on even when it is
    // empty.
    if (idToken.isEmpty()) {
        setErrorMessage(localizedText(u"Google did not return a valid sign-in token."));
        co_return false;
    }
    auto running = performSignIn(SignInRequest{SignInRequest::Kind::google, kLogin, idToken, accessToken, {}});
    const bool signedIn = co_await std::move(running);
    co_return signedIn;
}

QCoro::Task<void> VelmoraAccountSession::signInWithApple(AppleCredentialSource credential)
{
    // A second request during a running operation is ignored, so it cannot supersede an attempt
    // whose credential is still being asked for.
    if (m_isBusy)
        co_return;
    auto running = performSignIn(SignInRequest{SignInRequest::Kind::appleWeb, kLogin, {}, {}, std::move(credential)});
    co_await std::move(running);
}

// For a credential that is already at hand: the token and the nonce go straight to the client,
// without the asking step of signInWithApple.
QCoro::Task<bool> VelmoraAccountSession::performAppleSignIn(QString identityToken, QString rawNonce)
{
    auto running =
        performSignIn(SignInRequest{SignInRequest::Kind::appleCredential, kLogin, identityToken, rawNonce, {}});
    const bool signedIn = co_await std::move(running);
    co_return signedIn;
}

QCoro::Task<VelmoraAccountSession::Result<VelmoraAccountSession::Authentication>>
VelmoraAccountSession::exchangeAppleCredential(AppleCredentialSource credential)
{
    // Read before the first suspension, so it is the generation performSignIn has just begun.
    const Generation generation = m_generation;
    if (!credential)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    const QPointer<VelmoraAccountSession> self(this);
    auto asking = credential();
    auto answer = co_await std::move(asking);
    if (!self)
        co_return unexpected(sessionSuperseded());
    if (!answer)
        co_return unexpected(answer.error());
    // The user can take long to answer. If another operation began meanwhile, the credential is
    // dropped here and not exchanged.
    if (!isGenerationCurrent(generation))
        co_return unexpected(sessionSuperseded());
    auto exchanging = m_client.signInWithApple(answer->first, answer->second);
    auto exchanged = co_await std::move(exchanging);
    co_return exchanged;
}

// Leaves the generation and the signed-in account alone, since asking for a reset changes neither.
// A sign-in started meanwhile does advance the generation, and the reset then reports nothing on
// screen.
QCoro::Task<bool> VelmoraAccountSession::sendPasswordReset(QString email)
{
    if (m_isBusy)
        co_return false;
    const QString address = trimmedEmail(email);
    if (address.isEmpty()) {
        setErrorMessage(localizedText(u"Enter your email address."));
        co_return false;
    }
    const Generation generation = m_generation;
    const QPointer<VelmoraAccountSession> self(this);
    setBusy(true);
    auto sending = m_client.sendPasswordReset(address);
    auto sent = co_await std::move(sending);
    if (!self)
        co_return false;
    if (!sent) {
        failWith(generation, sent.error(), false);
        co_return false;
    }
    if (!isGenerationCurrent(generation))
        co_return false;
    setStatusMessage(localizedText(u"Password reset email sent. Check your inbox."));
    setErrorMessage(QString());
    setBusy(false);
    co_return true;
}

// ---- restore and sign-out ----

QCoro::Task<void> VelmoraAccountSession::restore()
{
    if (m_hasRestored)
        co_return;
    // Set before the first suspension, so a second call made while the token is still loading
    // returns at once.
    m_hasRestored = true;
    const QPointer<VelmoraAccountSession> self(this);
    auto loading = m_tokenStore.loadRefreshToken();
    const QString refreshToken = co_await std::move(loading);
    if (!self)
        co_return;
    // Nothing stored means nothing to restore: the generation, the error text and busy stay as
    // they are, and only the end of the restore is announced.
    if (refreshToken.isEmpty()) {
        setHasCompletedInitialRestore(true);
        co_return;
    }
    auto clearing = clearLocalSignIn(false);
    auto cleared = co_await std::move(clearing);
    if (!self)
        co_return;
    if (!cleared) {
        setHasCompletedInitialRestore(true);
        co_return;
    }
    const Generation generation = *cleared;

    auto refreshing = m_client.refresh(refreshToken);
    auto refreshed = co_await std::move(refreshing);
    if (!self)
        co_return;
    if (!refreshed) {
        // A token the service refuses would be refused at every start: it goes, and the user is
        // asked to sign in again.
        if (refreshed.error().isSignInExpired()) {
            auto forgetting = forgetRefusedRefreshToken(generation, refreshToken);
            co_await std::move(forgetting);
            if (!self)
                co_return;
        }
        // Does nothing if a newer operation has taken over, yet the restore is still marked
        // complete below. Whoever waits for that flag would otherwise wait for ever, so each later
        // exit sets it while the session exists.
        failWith(generation, refreshed.error(), false);
        setHasCompletedInitialRestore(true);
        co_return;
    }
    if (!isGenerationCurrent(generation)) {
        setHasCompletedInitialRestore(true);
        co_return;
    }
    // Refused before anything is published, with the same error as wrong credentials.
    if (isSynchronisationAccount(*refreshed)) {
        failWith(generation, VelmoraAccountError::of(Kind::invalidCredentials), false);
        setHasCompletedInitialRestore(true);
        co_return;
    }
    if (m_qaConfiguration && !m_qaConfiguration->approves(refreshed->identity.userID)) {
        // The refused account is dropped; the stored token stays as it was.
        failWith(generation, qaRefusal(), false);
        setHasCompletedInitialRestore(true);
        co_return;
    }
    const Authentication authentication = std::move(*refreshed);
    setAuthentication(authentication);
    // The identity service may have rotated the refresh token.
    auto saving = m_tokenStore.saveRefreshToken(authentication.refreshToken.reveal());
    co_await std::move(saving);
    if (!self)
        co_return;
    if (isGenerationCurrent(generation)) {
        auto connecting = connect(authentication, generation, std::nullopt);
        auto connected = co_await std::move(connecting);
        if (!self)
            co_return;
        // A failed connection does not undo the restore: the account stays signed in and only the
        // text is shown.
        if (!connected && isGenerationCurrent(generation))
            setErrorMessage(connected.error().localizedDescription());
    }
    if (isGenerationCurrent(generation))
        setBusy(false);
    setHasCompletedInitialRestore(true);
}

// Retires the device records, clears the published sign-in and removes the refresh token last. Had
// the token gone first, a failed retirement would leave an account that still looks signed in but
// could not refresh.
QCoro::Task<void> VelmoraAccountSession::signOut()
{
    const QPointer<VelmoraAccountSession> self(this);
    auto clearing = clearLocalSignIn(true);
    auto cleared = co_await std::move(clearing);
    if (!self)
        co_return;
    if (!cleared) {
        // Any failure but a superseded one means that the device records could not be saved.
        const VelmoraAccountError* error = cleared.error().accountError();
        if (error && error->kind == Kind::operationSuperseded)
            co_return; // a newer operation owns the state
        // The identity and the stored refresh token stay, so the user can sign out again.
        setBusy(false);
        setErrorMessage(
            localizedText(u"Couldn’t save device sign-out. Your connection is paused. Try signing out again."));
        co_return;
    }
    // The clearing left busy set; it is released before the wait for the keychain, not after it.
    setBusy(false);
    // The last step: nothing of the session is touched once the keychain answers.
    auto removing = m_tokenStore.removeRefreshToken();
    co_await std::move(removing);
}

// ---- another computer's state ----

QCoro::Task<RemoteRead> VelmoraAccountSession::remoteComputerSnapshot(QString relayTenantID)
{
    // Reads another computer's state in up to two requests. The relay must be in the published
    // list and usable, so for an unknown or unusable tenant no request is made.
    if (!m_identity)
        co_return unexpected(RemoteError::of(RemoteError::Kind::accessDenied));
    const VelmoraAccountOperationContext context{m_identity->userID, m_generation};
    bool owned = false;
    for (const VelmoraOwnedRelay& relay : std::as_const(m_ownedRelays)) {
        if (relay.relayTenantId == relayTenantID && relay.isUsable()) {
            owned = true;
            break;
        }
    }
    if (!owned)
        co_return unexpected(RemoteError::of(RemoteError::Kind::accessDenied));

    const QPointer<VelmoraAccountSession> self(this);
    auto authenticating = currentAuthentication();
    auto authentication = co_await std::move(authenticating);
    if (!self)
        co_return unexpected(sessionSuperseded());
    if (!authentication)
        co_return unexpected(authentication.error());
    // Getting a token may have taken a network exchange, and the ownership check above holds only
    // for the account it was made under.
    if (!isCurrent(context))
        co_return unexpected(sessionSuperseded());

    auto batch = readRemoteComputerSnapshot(relayTenantID, *authentication, context, false);
    auto batched = co_await std::move(batch);
    if (!self)
        co_return unexpected(sessionSuperseded());
    // An error or a found snapshot is final. An empty value, which is what a 404 gives, leads to
    // the second request for the single document.
    if (!batched || *batched)
        co_return batched;
    auto single = readRemoteComputerSnapshot(relayTenantID, *authentication, context, true);
    auto document = co_await std::move(single);
    co_return document;
}

// Makes one request and turns the answer into a snapshot, an empty value for "not there", or an
// error. The same singleDocument flag shapes both the request and the parsing, so the two must
// agree.
QCoro::Task<RemoteRead> VelmoraAccountSession::readRemoteComputerSnapshot(QString relayTenantID,
                                                                         Authentication authentication,
                                                                         VelmoraAccountOperationContext context,
                                                                         bool singleDocument)
{
    const QString project = m_client.configuration.projectID;
    auto built = Snapshot::request(m_client.configuration.documentStoreEndpoint, project, relayTenantID,
                                   authentication.idToken.reveal(), singleDocument);
    if (!built)
        co_return unexpected(built.error());
    RelayRequest request = relayRequestOf(*built);
    // Added only when a token is at hand; without one the request goes out without the header.
    if (const std::optional<QString> token = m_client.session.currentAttestationToken())
        request.setHeader("X-Firebase-AppCheck", token->toUtf8());
    if (!isCurrent(context))
        co_return unexpected(sessionSuperseded());

    // Copied before the request is moved away, for the comparison with the answer's URL below.
    const QUrl asked = request.url;
    const QPointer<VelmoraAccountSession> self(this);
    // The account connection set: no redirect is followed, a 3xx comes back as the answer.
    auto sending = m_client.session.data(std::move(request));
    auto answer = co_await std::move(sending);
    if (!self || !isCurrent(context))
        co_return unexpected(sessionSuperseded());
    if (!answer) {
        // The connection was made but what came back was no HTTP answer (the network layer reports
        // bytes that are not HTTP as a connection closed early): a broken answer.
        const VelmoraAccountTransportError& error = answer.error();
        using TransportKind = VelmoraAccountTransportError::Kind;
        // These two kinds become an invalid response. Others, a cancellation for instance, keep
        // their own transport error, so the caller can still tell them apart.
        if (error.kind == TransportKind::other || error.kind == TransportKind::connectionLost)
            co_return unexpected(RemoteError::of(RemoteError::Kind::invalidResponse));
        co_return unexpected(VelmoraAccountFailure(error));
    }
    // An answer for another URL is not the document asked for.
    if (answer->url != asked)
        co_return unexpected(RemoteError::of(RemoteError::Kind::invalidResponse));
    if (auto failure = remoteComputerStatusError(answer->status, answer->header("Retry-After")))
        co_return unexpected(*failure);
    // A missing document is a result, not a failure. The empty value is what makes
    // remoteComputerSnapshot try its second form.
    if (answer->status == 404)
        co_return std::optional<Snapshot>();
    auto parsed = Snapshot::parse(answer->body, project, relayTenantID, singleDocument);
    if (!parsed)
        co_return unexpected(parsed.error());
    co_return std::move(*parsed);
}

// ---- account deletion ----

QCoro::Task<VelmoraAccountSession::Result<void>> VelmoraAccountSession::deletionCleanup(
    QPointer<VelmoraAccountSession> session, VelmoraAccountOperationContext context)
{
    // The session is passed as a QPointer because the deletion can outlive it. An account that is
    // no longer current has nothing cleaned up on its behalf.
    if (!session || !session->isCurrent(context))
        co_return unexpected(sessionSuperseded());
    if (session->m_durableDevice.lifecycle)
        session->m_durableDevice.lifecycle->disconnect(localizedText(u"This account has been deleted."));
    // Copied so that both stores can still be cleaned if the session is destroyed between the two
    // waits.
    const VelmoraLocalDeviceRecords store = session->m_durableDevice.store;
    const std::optional<VelmoraLocalDeviceRecords> watchStore = session->m_durableDevice.watchStore;
    // A store without this function is skipped. A failure returns at once, before the published
    // lists are emptied.
    if (store.forgetAccount) {
        auto forgetting = store.forgetAccount(context.accountID);
        auto forgotten = co_await std::move(forgetting);
        if (!forgotten)
            co_return unexpected(forgotten.error());
    }
    if (watchStore && watchStore->forgetAccount) {
        auto forgetting = watchStore->forgetAccount(context.accountID);
        auto forgotten = co_await std::move(forgetting);
        if (!forgotten)
            co_return unexpected(forgotten.error());
    }
    if (!session)
        co_return unexpected(sessionSuperseded());
    session->setOwnedRelays({});
    session->setOwnedDevices({});
    session->setSelectedRelayTenantID(std::nullopt);
    if (!session->isCurrent(context))
        co_return unexpected(sessionSuperseded());
    co_return {};
}

// Runs under the present generation and advances it only at the end, so a failure on the way
// leaves the user signed in, unless the service refused the refresh token.
QCoro::Task<bool> VelmoraAccountSession::deleteAccount()
{
    if (m_isBusy)
        co_return false;
    const Generation generation = m_generation;
    const QPointer<VelmoraAccountSession> self(this);
    setBusy(true);
    setStatusMessage(QString());
    setErrorMessage(QString());

    // Goes straight to a token exchange, even when the held identity token would still be fresh
    // enough for other calls.
    auto authenticating = freshAuthentication(generation);
    auto authentication = co_await std::move(authenticating);
    if (!self)
        co_return false;
    // If the refresh token was refused, the sign-in has already been ended with its own text under
    // a newer generation, and failWith then changes nothing.
    if (!authentication) {
        failWith(generation, authentication.error(), false);
        co_return false;
    }
    const VelmoraAccountOperationContext context{authentication->identity.userID, generation};
    // Captures the QPointer and the context, not the session itself, so a cleanup that runs after
    // the session is gone ends as superseded. The receipt's contents are not used here.
    VelmoraAccountClient::Cleanup cleanup = [self, context](VelmoraAccountDeletionReceipt) {
        return deletionCleanup(self, context);
    };
    auto deleting = m_client.deleteAccount(*authentication, std::move(cleanup));
    auto deleted = co_await std::move(deleting);
    if (!self)
        co_return false;
    if (!deleted) {
        failWith(generation, deleted.error(), false);
        co_return false;
    }
    // When the generation has moved on, failWith stays silent and the newer operation keeps its
    // state; the text appears only if the generation is the same but the account no longer
    // matches.
    if (!isCurrent(context)) {
        failWith(generation, sessionSuperseded(), false);
        co_return false;
    }
    // Signed out through its own steps: every other operation is superseded.
    advanceGeneration();
    // Follows the advance, so the mirror and the identityChanged slots see the signed-out state
    // under the new number.
    setAuthentication(std::nullopt);
    setBusy(false);
    setStatusMessage(localizedText(u"Your Velmora account has been deleted."));
    // The last step: nothing of the session is touched once the keychain answers.
    auto removing = m_tokenStore.removeRefreshToken();
    co_await std::move(removing);
    co_return true;
}

} // namespace velmora

#include "moc_velmora_account_session.cpp"
