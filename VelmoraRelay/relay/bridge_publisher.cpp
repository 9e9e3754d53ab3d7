/*
 * Publishes status and related documents to a relay service over HTTP and turns the replies into
 * typed results or failures. A status publication gets a session from the recovery, writes its
 * body, hands it to the recovery together with closures for replay and follow-up work, sends it
 * through the pacer, and lets the recovery judge the receipt. The smaller calls build an
 * authorized request, run it through the shared send path and decode or drop the reply. Plain
 * copies of a publisher share services and cancellation. Access can end while a call is suspended,
 * so it is tested before a request gets its credential and again after replies arrive.
 */
#include "VelmoraRelay/relay/bridge_publisher.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/json_object_writer.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDebug>

#include <boost/json.hpp>

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

namespace velmora {

// Every coroutine below copies the publisher into its own frame before its first suspension, so
// a call may outlive the publisher it was made on (the recovery keeps replay closures, for one).

namespace {

using Session = BridgePublicationRecovery::Session;
using Receipt = BridgePublicationRecovery::Receipt;
template <class T>
using Result = BridgePublisher::Result<T>;

// Shorthands for the failures that many paths share: access gone, a reply that does not decode,
// and a body that could not be produced. Each builds a complete BridgeFailure, so a caller can
// return it directly.
Unexpected<BridgeFailure> suspended() { return unexpected(BridgeFailure(VelmoraRelayAuthorizationError::suspended())); }
Unexpected<BridgeFailure> badReply() { return unexpected(BridgeFailure(RelayTransportError{RelayTransportError::Kind::badServerResponse})); }
Unexpected<BridgeFailure> unwritable() { return unexpected(BridgeFailure(RelayTransportError{RelayTransportError::Kind::other})); }

// The reason a reply failed to decode is dropped here: callers see the same badServerResponse
// whether the body was malformed or did not fit T.
template <class T>
Result<T> decodeReply(const QByteArray& body)
{
    auto decoded = json::decodeJson<T>(body);
    if (!decoded)
        return badReply();
    return std::move(*decoded);
}

template <class T>
Result<QByteArray> encodeBody(const T& value)
{
    // Encoding can fail by an empty result or by an exception; both become the same failure, so no
    // exception from it crosses into a coroutine that expects a Result.
    try {
        auto bytes = json::encodeJson(value);
        if (!bytes)
            return unwritable();
        return std::move(*bytes);
    } catch (const std::exception&) {
        return unwritable();
    }
}

// BridgeFailure is a variant, so a failure holding some other alternative yields a null pointer
// here and counts as not changed.
bool isEpochChanged(const BridgeFailure& failure)
{
    const auto* recovery = std::get_if<VelmoraPublicationRecoveryError>(&failure);
    return recovery && *recovery == VelmoraPublicationRecoveryError::epochChanged;
}

// Translates the recovery's own epoch error into the publisherReplaced error that publish() also
// reports for a 409 reply, so callers have one case to handle. Other failures pass through as they
// are.
BridgeFailure replacedIfEpochChanged(const BridgeFailure& failure)
{
    return isEpochChanged(failure) ? BridgeFailure(BridgeError::of(BridgeError::Kind::publisherReplaced)) : failure;
}

// The service's "code" of a JSON object body, if any.
std::optional<std::string> publisherServiceCode(const QByteArray& body)
{
    auto parsed = json::parse(body);
    // Error bodies need not be JSON at all. An unparsable body, a non-object and a missing or
    // non-string code are all treated as no code, which leaves the caller to judge by the HTTP
    // status.
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const boost::json::value* code = parsed->as_object().if_contains("code");
    if (!code || !code->is_string())
        return std::nullopt;
    return std::string(code->as_string());
}

// An observation's dotted path and its value, which stays with the state's kept form.
using Observation = std::pair<std::string, const boost::json::value*>;

// An absent "work" is a valid reply meaning that none was returned, which is different from a
// reply that fails to decode.
struct DeliveryWorkResult {
    std::optional<VelmoraSyncWork> work;
    static DeliveryWorkResult fromJson(const json::Decoder& decoder) { return {decoder.object().optional<VelmoraSyncWork>("work")}; }
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const
    {
        json::ObjectEncoder e(userInfo);
        e.putIfPresent("work", work);
        return e.take();
    }
};

struct ThreadSourceBody {
    std::optional<CodexThreadSource> source;
    static ThreadSourceBody fromJson(const json::Decoder& decoder)
    {
        return {decoder.object().optional<CodexThreadSource>("source")};
    }
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const
    {
        json::ObjectEncoder e(userInfo);
        e.putIfPresent("source", source);
        return e.take();
    }
};

struct CompletionAcknowledgementBody {
    QString taskId;
    std::int64_t completedAtEpochSeconds = 0;
    static CompletionAcknowledgementBody fromJson(const json::Decoder& decoder)
    {
        const json::KeyedDecoder o = decoder.object();
        return {o.required<QString>("taskId"), o.required<std::int64_t>("completedAtEpochSeconds")};
    }
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const
    {
        json::ObjectEncoder e(userInfo);
        e.put("taskId", taskId).put("completedAtEpochSeconds", completedAtEpochSeconds);
        return e.take();
    }
};

// Precondition: the list is not empty, since first() is not defined for an empty QList. The
// callers in deliveryError() test that before calling.
QString firstStatus(const QList<BridgePublisher::PublishResponse::Failure>& failures)
{
    return QString::number(failures.first().status);
}

} // namespace

// ---- records ----

BridgePublisher::Services BridgePublisher::Services::shared()
{
    // The shared pacer and recovery live for the whole process; the pointers do not own them.
    static const auto recovery = std::make_shared<VelmoraBridgePublicationRecovery>(VelmoraPublicationRecovery::shared());
    Services services;
    services.recovery = recovery;
    // The aliasing constructor with an empty owner gives a pointer that has no control block:
    // get() returns the pacer, yet releasing the last copy deletes nothing. Its use count is 0, so
    // a weak_ptr made from it would be expired from the start.
    services.pacer = std::shared_ptr<BridgePublicationPacing>(std::shared_ptr<void>(), &VelmoraPublicationPacer::shared());
    return services;
}

BridgePublisher::PublishResponse::Failure BridgePublisher::PublishResponse::Failure::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    return {o.required<std::int64_t>("status"), o.required<QString>("reason")};
}

boost::json::value BridgePublisher::PublishResponse::Failure::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("status", status).put("reason", reason);
    return e.take();
}

// The split between put and putIfPresent matches the split between required and optional in
// fromJson, so an encoded response can be decoded again. A new field needs the same choice in both
// places.
boost::json::value BridgePublisher::PublishResponse::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("publisherEpoch", publisherEpoch)
        .put("acceptedSequence", acceptedSequence)
        .putIfPresent("activityCovered", activityCovered)
        .putIfPresent("widgetCovered", widgetCovered)
        .putIfPresent("widgetRegistered", widgetRegistered)
        .putIfPresent("widgetDelivered", widgetDelivered)
        .put("registered", registered)
        .put("delivered", delivered)
        .put("failures", failures)
        .putIfPresent("restartRegistered", restartRegistered)
        .putIfPresent("restartAttempted", restartAttempted)
        .putIfPresent("restartStarted", restartStarted)
        .putIfPresent("restartFailures", restartFailures)
        .putIfPresent("widgetFailures", widgetFailures)
        .putIfPresent("replayed", replayed)
        .putIfPresent("work", work)
        .putIfPresent("stateDigest", stateDigest)
        .putIfPresent("creditDigest", creditDigest);
    return e.take();
}

// Five members are required: the epoch, the accepted sequence, registered, delivered and failures.
// The rest stay empty when the service leaves them out, and deliveryError() relies on telling
// absent from zero for some of them.
BridgePublisher::PublishResponse BridgePublisher::PublishResponse::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    PublishResponse r;
    r.publisherEpoch = o.required<std::int64_t>("publisherEpoch");
    r.acceptedSequence = o.required<std::int64_t>("acceptedSequence");
    r.activityCovered = o.optional<std::int64_t>("activityCovered");
    r.widgetCovered = o.optional<std::int64_t>("widgetCovered");
    r.widgetRegistered = o.optional<std::int64_t>("widgetRegistered");
    r.widgetDelivered = o.optional<std::int64_t>("widgetDelivered");
    r.registered = o.required<std::int64_t>("registered");
    r.delivered = o.required<std::int64_t>("delivered");
    r.failures = o.required<QList<Failure>>("failures");
    r.restartRegistered = o.optional<std::int64_t>("restartRegistered");
    r.restartAttempted = o.optional<std::int64_t>("restartAttempted");
    r.restartStarted = o.optional<std::int64_t>("restartStarted");
    r.restartFailures = o.optional<QList<Failure>>("restartFailures");
    r.widgetFailures = o.optional<QList<Failure>>("widgetFailures");
    r.replayed = o.optional<bool>("replayed");
    r.work = o.optional<VelmoraSyncWork>("work");
    r.stateDigest = o.optional<QString>("stateDigest");
    r.creditDigest = o.optional<QString>("creditDigest");
    return r;
}

// ---- the publisher ----

std::optional<BridgePublisher> BridgePublisher::make(const QString& bridgeURL, const QString& credential,
                                                     VelmoraRelayAuthority& authority, Services services)
{
    // The trimmed text serves both for parsing and for the authority lookup below, so surrounding
    // blanks cannot make the two disagree about the endpoint. QUrl lowercases the scheme, which
    // lets the comparison use lowercase names only.
    const QString trimmed = bridgeURL.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    BridgePublisher publisher;
    publisher.m_baseURL = url;
    publisher.m_credential = credential;
    // No access is not a reason to refuse construction. The publisher is still returned, and its
    // calls then report suspended when they check the authorization.
    publisher.m_authorization = authority.access(trimmed, credential);
    publisher.m_services = std::make_shared<Services>(std::move(services));
    // Held by shared pointer so that the copies made by the coroutines see a cancel() issued on
    // the original.
    publisher.m_cancellation = std::make_shared<RelayCancellation>();
    return publisher;
}

void BridgePublisher::cancel() const { m_cancellation->cancel(); }

// Without a speech service the answer is false, so the speech calls end with invalidURL before
// they build a request. It also means that code past this check may use the speech pointer without
// a null test.
bool BridgePublisher::speechEndpointIsTrusted() const
{
    return m_services->speech && m_services->speech->isTrustedEndpoint(m_baseURL);
}

// All three must hold: an authorization was granted, it has not been superseded, and this copy's
// cancellation has not fired. The answer can change across a co_await, so a result obtained before
// one says nothing about the time after it.
bool BridgePublisher::accessIsCurrent() const
{
    return m_authorization && m_authorization->isCurrent() && !m_cancellation->isCancelled();
}

Result<void> BridgePublisher::checkAccess() const
{
    if (!accessIsCurrent())
        return suspended();
    return {};
}

// Makes a copy that stops when either the given task or this publisher is cancelled. The link runs
// one way: cancelling the copy leaves this publisher and its other copies running. With no task
// there is nothing to join, so the copy keeps sharing this publisher's cancellation.
BridgePublisher BridgePublisher::within(const std::shared_ptr<RelayCancellation>& task) const
{
    if (!task)
        return *this;
    BridgePublisher copy = *this;
    copy.m_cancellation = std::make_shared<RelayCancellation>();
    // The handlers hold the new cancellation weakly, because they are stored with two
    // cancellations that may live much longer. Once the copy and its work are gone, a late cancel
    // finds nothing to lock and does nothing.
    const std::weak_ptr<RelayCancellation> linked = copy.m_cancellation;
    const auto forward = [linked] {
        if (const auto cancellation = linked.lock())
            cancellation->cancel();
    };
    task->onCancel(forward);
    m_cancellation->onCancel(forward);
    return copy;
}

QDateTime BridgePublisher::now() const
{
    const Clock& clock = m_services->clock ? *m_services->clock : SystemClock::shared();
    return clock.now();
}

RelayRequest BridgePublisher::makeRequest(const QByteArray& method, const QString& path) const
{
    RelayRequest request;
    QUrl url = m_baseURL;
    QString basePath = url.path();
    // Trailing slashes go first so that the join yields exactly one. A base path of "/relay//"
    // becomes "/relay" and then "/relay/v2/status"; an empty or "/" base path gives "/v2/status".
    // Callers therefore pass paths without a leading slash.
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + u'/' + path);
    request.url = url;
    request.method = method;
    request.timeout = std::chrono::milliseconds(60'000);
    return request;
}

// Builds a request that carries the credential, or fails with suspended. The body is left for the
// caller to fill in, and since a suspension may follow, callers test access again later.
Result<RelayRequest> BridgePublisher::authorizedRequest(const QByteArray& method, const QString& path) const
{
    RelayRequest request = makeRequest(method, path);
    if (method != "GET")
        request.setHeader("Content-Type", "application/json");
    // Tested before the header is added, so a publisher whose access has ended produces no request
    // bearing its credential.
    if (auto ok = checkAccess(); !ok)
        return unexpected(ok.error());
    authorize(request);
    return request;
}

// The header carries the access credential from the authorization's proof, not the credential the
// publisher was made with. On the way through authorizedRequest() an authorization is present,
// because checkAccess() fails without one.
void BridgePublisher::authorize(RelayRequest& request) const
{
    if (m_authorization)
        request.setHeader("Authorization", "DeviceAccess " + m_authorization->proof.accessCredential.toUtf8());
}

// Sends one request through the pacer and returns the reply whatever its HTTP status. perform()
// adds the status check; publish() calls this directly because it has to read the body of a
// refused request.
QCoro::Task<Result<RelayResponse>> BridgePublisher::transmit(RelayRequest request) const
{
    const BridgePublisher self = *this;
    RelayTransportConfiguration configuration = self.m_services->transport;
    // Set on a local copy of the configuration, so the shared services are not altered and each
    // send obeys the cancellation of the copy that started it.
    configuration.cancellation = self.m_cancellation;
    // This reference, and the pacer passed below, stay valid across the await because self keeps
    // the shared services alive in this frame.
    const Clock& wallClock = self.m_services->clock ? *self.m_services->clock : SystemClock::shared();
    auto sending = sendPacedRelayRequest(std::move(request), self.m_authorization, std::move(configuration),
                                         *self.m_services->pacer, wallClock);
    VelmoraRelayTransport::Result reply = co_await std::move(sending);
    // Tested before the reply is looked at, so lost access wins over both a transport error and a
    // successful answer. Unlike checkAccess(), this lets a request without an authorization
    // through.
    if ((self.m_authorization && !self.m_authorization->isCurrent()) || self.m_cancellation->isCancelled())
        co_return suspended();
    if (!reply)
        co_return unexpected(BridgeFailure(reply.error()));
    co_return std::move(*reply);
}

// Adds the common reply check to transmit() and yields the body bytes. The calls that need no
// special handling of error bodies go through here.
QCoro::Task<Result<QByteArray>> BridgePublisher::perform(RelayRequest request) const
{
    const BridgePublisher self = *this;
    auto reply = co_await self.transmit(std::move(request));
    if (!reply)
        co_return unexpected(reply.error());
    std::function<void()> fence;
    if (self.m_authorization) {
        // Captures the recovery and the scope by value, not the publisher, so the closure holds
        // just what fencing needs. It is passed to checkBridgeReply() and not run here.
        fence = [recovery = self.m_services->recovery, scope = self.m_authorization->scope] { recovery->fence(scope); };
    }
    co_return checkBridgeReply(VelmoraRelayTransport::Result(std::move(*reply)), self.now(), fence);
}

// Asks the service for a publication session. It is run as the bootstrap closure given to the
// recovery; other code obtains a session through currentSession().
QCoro::Task<Result<Session>> BridgePublisher::openPublicationSession() const
{
    const BridgePublisher self = *this;
    if (!self.m_authorization)
        co_return suspended();
    auto made = self.authorizedRequest("POST", QStringLiteral("v2/publication-session"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    // No attestation token exists on this platform, so the session request carries no
    // "X-Firebase-AppCheck" header (and no other request ever does).
    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());

    // The instance name comes from the authorization's ID, so both attempts below, and later
    // sessions under the same authorization, present the same name.
    const boost::json::string instance(uppercaseUuidText(self.m_authorization->scope.authorizationID).toStdString());
    // A plain counter: the elements of an initializer list do not survive a suspension here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first attempt offers the replay capability and the second omits it, for a service
        // that answers 400 to the longer body.
        const bool withCapability = attempt == 0;
        boost::json::object body;
        body["publisherInstanceID"] = instance;
        if (withCapability)
            body["recoveryCapability"] = "immutable-replay-v1";
        json::WriteOptions sorted;
        sorted.sortedKeys = true;
        auto bytes = json::write(body, sorted);
        if (!bytes)
            co_return unwritable();
        request.body = *bytes;
        // The request is passed by copy because a second attempt reuses it with another body;
        // moving it would leave that attempt without its URL and headers.
        auto data = co_await self.perform(request);
        if (!data) {
            const auto* bridge = std::get_if<BridgeError>(&data.error());
            // Only a 400 on the first attempt leads to another. A 500, a transport error or lost
            // access returns at once, and a 400 on the second attempt does too, since
            // withCapability is then false. At most two requests are sent.
            if (withCapability && bridge && bridge->kind == BridgeError::Kind::rejected && bridge->status == 400) {
                if (auto ok = self.checkAccess(); !ok)
                    co_return unexpected(ok.error());
                continue;
            }
            co_return unexpected(data.error());
        }
        if (auto ok = self.checkAccess(); !ok)
            co_return unexpected(ok.error());
        co_return decodePublisherSession(*data);
    }
    co_return badReply(); // not reached
}

// Gets the session through the recovery instead of opening one directly, so that the recovery
// decides when the bootstrap runs and with which cancellation.
QCoro::Task<Result<Session>> BridgePublisher::currentSession() const
{
    const BridgePublisher self = *this;
    if (!self.m_authorization)
        co_return suspended();
    // The closure owns a copy of the publisher, so it stays usable after this call has ended.
    // within() returns a temporary, which is enough because a QCoro task starts running at once
    // and the method copies its publisher before it first suspends.
    BridgePublicationRecovery::Bootstrap bootstrap = [self](BridgePublicationRecovery::Cancellation task) {
        return self.within(task).openPublicationSession();
    };
    auto asking = self.m_services->recovery->session(*self.m_authorization, std::move(bootstrap));
    auto session = co_await std::move(asking);
    // Epoch changes are translated here, so publish() and requestDeliveryWork() can pass a session
    // failure on unchanged.
    if (!session)
        co_return unexpected(replacedIfEpochChanged(session.error()));
    co_return std::move(*session);
}

// Writes the JSON body of a status request. Members must be added in byte order of their keys, as
// ObjectWriter receives them one after another: destinationSemanticsVersion, forceDelivery,
// generatedAtEpochSeconds, observations, the credits member, then the state or its digest. A new
// member has to go in at its sorted place.
Result<QByteArray> BridgePublisher::statusBody(const VelmoraContentState& state, const std::optional<QString>& stateDigest,
                                               const std::optional<CodexResetCreditsSnapshot>& resetCredits,
                                               const std::optional<QString>& creditDigest, bool forceDelivery,
                                               const Session& session)
{
    // The observations come with the state's sorted bytes, noted as they were written; only a
    // state whose bytes cannot be written (a value that may still stand in a body that carries
    // the state's digest) is walked as its encoded tree.
    std::vector<Observation> observations;
    // The list built below holds pointers into this vector or into the encoded tree, so both
    // shared pointers must stay in scope until the observations have been written.
    const std::shared_ptr<const std::vector<json::WrittenObservation>> noted = state.usageObservations();
    std::shared_ptr<const boost::json::value> encoded;
    if (noted) {
        observations.reserve(noted->size());
        for (const json::WrittenObservation& observation : *noted)
            observations.emplace_back(observation.path, &observation.value);
    } else {
        encoded = state.sharedEncoded();
        if (!encoded || !encoded->is_object())
            return unwritable();
        for (const char* member : {"usage", "usageByProvider"}) {
            if (const boost::json::value* usage = encoded->as_object().if_contains(member)) {
                // The member name is the start of each path, so observations found under "usage"
                // and "usageByProvider" keep distinct prefixes in the merged list.
                std::string path(member);
                json::forEachObservation(*usage, path, [&](const std::string& at, const boost::json::value& found) {
                    observations.emplace_back(at, &found);
                });
            }
        }
    }
    // Written in the byte order of their paths; of two with the same path (keys holding dots can
    // make one) the later one counts.
    std::stable_sort(observations.begin(), observations.end(),
                     [](const Observation& a, const Observation& b) { return a.first < b.first; });
    std::optional<boost::json::value> credits;
    if (resetCredits) {
        // With a digest only the digest and the time of observation are sent; without one the
        // whole snapshot goes in. The member name chosen further down depends on the same test, so
        // the two must change together.
        if (creditDigest) {
            boost::json::object observation;
            observation["digest"] = json::makeString(*creditDigest);
            observation["observedAtEpochSeconds"] = resetCredits->generatedAtEpochSeconds;
            credits = std::move(observation);
        } else {
            try {
                credits = json::encodeValue(*resetCredits);
            } catch (const std::exception&) {
                return unwritable();
            }
        }
    }
    // The body's members are written as they come, in the byte order of their keys; the state
    // goes in as the sorted bytes it keeps, never copied into a body tree nor written again.
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    json::ObjectWriter body(sorted);
    // A force request is written only for sessions with these semantics. For other sessions the
    // flag is dropped without an error.
    if (session.destinationSemanticsVersion == 1) {
        body.member("destinationSemanticsVersion", 1);
        if (forceDelivery)
            body.member("forceDelivery", true);
    }
    body.member("generatedAtEpochSeconds", state.generatedAtEpochSeconds);
    json::ObjectWriter observationMembers(sorted);
    // Equal paths are neighbours after the sort, and an entry is skipped when its successor has
    // the same path. For paths a, a, b, index 0 is skipped and indexes 1 and 2 are written, so the
    // later a wins. This depends on the sort being stable.
    for (std::size_t i = 0; i < observations.size(); ++i) {
        if (i + 1 < observations.size() && observations[i + 1].first == observations[i].first)
            continue;
        observationMembers.member(observations[i].first, *observations[i].second);
    }
    const auto writtenObservations = observationMembers.finish();
    if (!writtenObservations)
        return unwritable();
    body.writtenMember("observations", *writtenObservations);
    if (credits)
        body.member(creditDigest ? "resetCreditObservation" : "resetCredits", *credits);
    // The digest stands in for the state when the caller supplies one; the full state is then not
    // written at all. Observations and the generation time are sent in both forms.
    if (stateDigest)
        body.member("stateDigest", json::makeString(*stateDigest));
    else if (const std::optional<QByteArray> written = state.sortedJsonData())
        body.writtenMember("state", *written);
    else
        return unwritable();
    auto bytes = body.finish();
    if (!bytes)
        return unwritable();
    return std::move(*bytes);
}

// Entry point for a publication. It allows one repeat, which publish() uses up if the service does
// not hold the state that a digest refers to.
QCoro::Task<Result<BridgePublisher::StatusPublication>> BridgePublisher::publishStatus(
    VelmoraContentState state, std::optional<QString> stateDigest, std::optional<CodexResetCreditsSnapshot> resetCredits,
    std::optional<QString> creditDigest, bool forceDelivery) const
{
    const BridgePublisher self = *this;
    auto task = self.publish(std::move(state), std::move(stateDigest), std::move(resetCredits), std::move(creditDigest),
                             forceDelivery, true);
    auto result = co_await std::move(task);
    co_return result;
}

// Runs one publication from session to receipt. A failure means that it was not confirmed; a
// receipt the recovery no longer counts as current is still a success, though one with little in
// it. Trouble delivering to devices also comes back within a success, as deliveryError.
QCoro::Task<Result<BridgePublisher::StatusPublication>> BridgePublisher::publish(
    VelmoraContentState state, std::optional<QString> stateDigest, std::optional<CodexResetCreditsSnapshot> resetCredits,
    std::optional<QString> creditDigest, bool forceDelivery, bool mayRepeat) const
{
    const BridgePublisher self = *this;
    if (!self.m_authorization)
        co_return suspended();
    // One copy of the authorization serves the prepare, accept and fence calls below, so they all
    // refer to the same scope.
    const Access access = *self.m_authorization;
    BridgePublicationRecovery& recovery = *self.m_services->recovery;

    auto session = co_await self.currentSession();
    if (!session)
        co_return unexpected(session.error());
    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());
    auto made = self.authorizedRequest("POST", QStringLiteral("v2/status"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    // The state and credits are only read here, not moved, because the repeat further down may
    // still need them whole.
    auto body = statusBody(state, stateDigest, resetCredits, creditDigest, forceDelivery, *session);
    if (!body)
        co_return unexpected(body.error());

    // Must come before the send, because what goes out is the request that prepare() returns and
    // not the one built above. The closures carry their own publisher copy and let the recovery
    // resend this request or ask for work under a cancellation it controls.
    auto prepared = recovery.prepare(
        request, *body, access,
        [self](RelayRequest prepared, BridgePublicationRecovery::Cancellation task) {
            return self.within(task).replay(std::move(prepared));
        },
        [self](BridgePublicationRecovery::Cancellation task) { return self.within(task).requestDeliveryWork(false); });
    if (!prepared)
        co_return unexpected(prepared.error());

    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());
    // transmit() is used instead of perform() so that the code in a 409 body can be read below. If
    // the send itself fails, this returns without telling the recovery of any outcome.
    auto reply = co_await self.transmit(prepared->request);
    if (!reply)
        co_return unexpected(reply.error());
    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());

    const RelayResponse& response = *reply;
    if (response.status <= 0)
        co_return unexpected(BridgeFailure(BridgeError::rejected(0, QStringLiteral("No HTTP response"))));
    if (response.status < 200 || response.status > 299) {
        // The body is parsed for a 409 only. With any other status the code stays empty, and an
        // empty optional equals neither name tested below.
        const std::optional<std::string> code = response.status == 409 ? publisherServiceCode(response.body) : std::nullopt;
        if (code == "publisher_epoch_changed") {
            // Another publisher epoch has taken over, so the scope is fenced in the recovery
            // before the caller learns that it was replaced.
            recovery.fence(access.scope);
            co_return unexpected(BridgeFailure(BridgeError::of(BridgeError::Kind::publisherReplaced)));
        }
        // The service lacks the state that the digest refers to, so the publication is sent again
        // with the full state and the full credits. Clearing both digests and passing false for
        // mayRepeat limits this to a single repeat; a second mismatch ends as an ordinary
        // rejection below.
        if (code == "state_base_mismatch" && stateDigest && mayRepeat) {
            auto task = self.publish(std::move(state), std::nullopt, std::move(resetCredits), std::nullopt, forceDelivery,
                                     false);
            auto repeated = co_await std::move(task);
            co_return repeated;
        }
        // Reached for any refusal not settled above, including a 409 with another code. A usable
        // retry delay takes precedence over the plain status, so the caller can wait instead of
        // failing.
        if (const std::optional<double> delay = publicationRetryAfter(response, self.now()))
            co_return unexpected(BridgeFailure(BridgeError::rateLimited(*delay)));
        co_return unexpected(BridgeFailure(BridgeError::rejected(response.status, QStringLiteral("Request rejected"))));
    }

    auto decoded = decodeReply<PublishResponse>(response.body);
    if (!decoded)
        co_return unexpected(decoded.error());
    const PublishResponse reply2xx = *decoded;
    // The flag that comes back tells whether this receipt still counts. Replies can arrive after a
    // newer publication was accepted, so a 2xx status alone does not settle it.
    auto accepting = recovery.accept(Receipt{reply2xx.publisherEpoch, reply2xx.acceptedSequence, reply2xx.work}, access);
    auto current = co_await std::move(accepting);
    if (!current)
        co_return unexpected(current.error());

    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());
    // Fetched after accept(), as it asks about the epoch and sequence just handed over. Access is
    // tested on both sides of this call.
    auto fence = recovery.acceptedFence(reply2xx.publisherEpoch, reply2xx.acceptedSequence, access);
    if (!fence)
        co_return unexpected(fence.error());

    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());
    StatusPublication result;
    result.work = reply2xx.work;
    // For a receipt that is not current only the work is passed on. The digests, the fence and the
    // delivery error stay unset, and isCurrentReceipt is not raised, so a caller does not take
    // outdated digests as a base.
    if (!*current)
        co_return result;
    result.creditDigest = reply2xx.creditDigest;
    result.stateDigest = reply2xx.stateDigest;
    result.isCurrentReceipt = true;
    // The fence is kept only if it names this very receipt. With a reply of epoch 4, sequence 17
    // and a fence at sequence 18, receiptFence stays empty although the receipt was accepted.
    if (*fence && (*fence)->epoch == reply2xx.publisherEpoch && (*fence)->sequence == reply2xx.acceptedSequence)
        result.receiptFence = **fence;
    result.deliveryError = deliveryError(reply2xx);
    co_return result;
}

// Reduces the counters of a reply to one error, or to none. The order of the tests sets the
// priority: widget failures, then restarts that fell short, then the registered activities. Later
// tests rely on the earlier ones having passed.
std::optional<BridgeError> BridgePublisher::deliveryError(const PublishResponse& r)
{
    if (r.widgetFailures && !r.widgetFailures->isEmpty())
        return BridgeError::deliveryFailed(QStringLiteral("Watch update HTTP ") + firstStatus(*r.widgetFailures));
    const std::int64_t attempted = r.restartAttempted.value_or(0);
    // Each attempted restart must have started. Two attempted and one started is an error, and a
    // missing started count is treated as a shortfall too. With none attempted the block is
    // skipped.
    if (attempted > 0 && (!r.restartStarted || *r.restartStarted != attempted)) {
        if (r.restartFailures && !r.restartFailures->isEmpty())
            return BridgeError::deliveryFailed(QStringLiteral("Live Activity renewal HTTP ") + firstStatus(*r.restartFailures));
        return BridgeError::deliveryFailed(QStringLiteral("The iPhone did not accept the Live Activity renewal"));
    }
    // With no registered activity there are four accepted explanations: a restart registration
    // exists, the reply was a replay, the widgets account for everything, or deliveries are still
    // pending. Only when none applies is the lack of activities reported.
    if (r.registered < 1) {
        if (r.restartRegistered.value_or(0) >= 1)
            return std::nullopt;
        if (r.replayed.value_or(false))
            return std::nullopt;
        // A widget counts as served if it was already covered or was delivered to now: 3
        // registered, 2 covered and 1 delivered passes, while 3, 1 and 1 does not. A missing
        // covered count fails the test, but a missing delivered count is taken as 0.
        if (r.widgetCovered && r.widgetRegistered && *r.widgetRegistered >= 1
            && *r.widgetRegistered == *r.widgetCovered + r.widgetDelivered.value_or(0))
            return std::nullopt;
        if (r.work && r.work->pendingDeliveryCount > 0)
            return std::nullopt;
        return BridgeError::of(BridgeError::Kind::noRegisteredActivities);
    }
    // Covered activities needed no delivery, so they count as served: 5 registered matches 4
    // delivered plus 1 covered.
    if (r.registered == r.delivered + r.activityCovered.value_or(0))
        return std::nullopt;
    // Status 410 is HTTP Gone. When a restart has started, activities that have gone away are
    // expected and not reported. An empty failure list passes as well, since all_of is true for an
    // empty range.
    if (r.restartStarted.value_or(0) >= 1
        && std::all_of(r.failures.begin(), r.failures.end(), [](const auto& f) { return f.status == 410; }))
        return std::nullopt;
    // Covered activities are left out of the text. With 5 registered, 2 delivered, 1 covered and a
    // first failure of 500 it reads "2/5 delivered; HTTP 500".
    const QString counts = QString::number(r.delivered) + u'/' + QString::number(r.registered);
    if (!r.failures.isEmpty())
        return BridgeError::deliveryFailed(counts + QStringLiteral(" delivered; HTTP ") + firstStatus(r.failures));
    return BridgeError::deliveryFailed(counts + QStringLiteral(" registered activities accepted the update"));
}

// Resends a request that the recovery prepared earlier and gives back only the receipt. It does
// not call accept() or work out a delivery error, because the recovery that runs it receives the
// receipt as its result.
QCoro::Task<Result<Receipt>> BridgePublisher::replay(RelayRequest prepared) const
{
    const BridgePublisher self = *this;
    auto data = co_await self.perform(std::move(prepared));
    if (!data)
        co_return unexpected(data.error());
    if ((self.m_authorization && !self.m_authorization->isCurrent()) || self.m_cancellation->isCancelled())
        co_return suspended();
    auto reply = decodeReply<PublishResponse>(*data);
    if (!reply)
        co_return unexpected(reply.error());
    co_return Receipt{reply->publisherEpoch, reply->acceptedSequence, reply->work};
}

// Asks the service for outstanding work under the current session. A success holding an empty
// optional means that none was returned. The closures given to the recovery pass false for the
// explicit flag.
QCoro::Task<Result<std::optional<VelmoraSyncWork>>> BridgePublisher::requestDeliveryWork(bool explicitRequest) const
{
    const BridgePublisher self = *this;
    if (!self.m_authorization)
        co_return suspended();
    auto session = co_await self.currentSession();
    if (!session)
        co_return unexpected(session.error());
    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());
    auto made = self.authorizedRequest("POST", QStringLiteral("v2/delivery-work"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    boost::json::object body;
    body["version"] = 2;
    // Ties the request to the session just obtained, so the epoch must be read from it after the
    // await and not from an earlier one.
    body["publisherEpoch"] = session->publisherEpoch;
    body["explicit"] = explicitRequest;
    auto bytes = json::write(body);
    if (!bytes)
        co_return unwritable();
    request.body = *bytes;
    auto data = co_await self.perform(std::move(request));
    // This request names an epoch, so perform() may report that it changed; the failure is given
    // the same form as the one from currentSession().
    if (!data)
        co_return unexpected(replacedIfEpochChanged(data.error()));
    if (auto ok = self.checkAccess(); !ok)
        co_return unexpected(ok.error());
    auto result = decodeReply<DeliveryWorkResult>(*data);
    if (!result)
        co_return unexpected(result.error());
    co_return result->work;
}

QCoro::Task<Result<QList<CodexSpeechRecipient>>> BridgePublisher::speechRecipients() const
{
    const BridgePublisher self = *this;
    // The endpoint is tested before access, so an unsuitable address gives invalidURL even if the
    // authorization has ended as well. The other speech calls keep this order.
    if (!self.speechEndpointIsTrusted())
        co_return unexpected(BridgeFailure(BridgeError::of(BridgeError::Kind::invalidURL)));
    auto made = self.authorizedRequest("GET", QStringLiteral("v1/speech-recipients"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    auto data = co_await self.perform(std::move(request));
    if (!data)
        co_return unexpected(data.error());
    auto list = decodeReply<CodexSpeechRecipientList>(*data);
    if (!list)
        co_return unexpected(list.error());
    co_return list->recipients;
}

namespace {

// A PUT of a JSON body whose reply body is not read.
QCoro::Task<Result<void>> putBody(BridgePublisher self, RelayRequest request, Result<QByteArray> body)
{
    // The body arrives already encoded or failed. Testing it here spares each caller the same
    // check, and a failed encoding ends the call before anything is sent.
    if (!body)
        co_return unexpected(body.error());
    request.body = *body;
    auto data = co_await self.perform(std::move(request));
    if (!data)
        co_return unexpected(data.error());
    co_return Result<void>();
}

} // namespace

QCoro::Task<Result<void>> BridgePublisher::putSpeechKeys(CodexSpeechWrappedKeyList keys) const
{
    const BridgePublisher self = *this;
    if (!self.speechEndpointIsTrusted())
        co_return unexpected(BridgeFailure(BridgeError::of(BridgeError::Kind::invalidURL)));
    auto made = self.authorizedRequest("PUT", QStringLiteral("v1/speech-keys"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    auto task = putBody(self, std::move(request), encodeBody(keys));
    auto result = co_await std::move(task);
    co_return result;
}

// The document is taken by reference and is read only by the sealing step, before this coroutine
// first suspends. Reading it after a co_await would need a copy in the frame, as the caller's
// object may be gone by then.
QCoro::Task<Result<void>> BridgePublisher::putSpeechResponse(const CodexSpeechDocument& document, QByteArray contentKey) const
{
    const BridgePublisher self = *this;
    const std::shared_ptr<const CodexSpeechSealing> speech = self.m_services->speech;
    if (!self.speechEndpointIsTrusted())
        co_return unexpected(BridgeFailure(BridgeError::of(BridgeError::Kind::invalidURL)));
    auto made = self.authorizedRequest("PUT", QStringLiteral("v1/speech-responses"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    // Taken from the publisher's clock service, so the sealing time follows an injected clock and
    // not the system time directly.
    const std::int64_t now = self.now().toSecsSinceEpoch();
    auto envelope = speech->seal(document, contentKey, now, 2'592'000);
    // Sealing failures are reported like encoding failures, and no request is sent.
    if (!envelope)
        co_return unwritable();
    auto task = putBody(self, std::move(request), encodeBody(*envelope));
    auto result = co_await std::move(task);
    co_return result;
}

QCoro::Task<Result<void>> BridgePublisher::setThreadSource(CodexThreadSource source) const
{
    const BridgePublisher self = *this;
    auto made = self.authorizedRequest("PUT", QStringLiteral("v1/thread-source"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    // The source is set explicitly, so the optional member is present and the body contains
    // "source".
    auto task = putBody(self, std::move(request), encodeBody(ThreadSourceBody{source}));
    auto result = co_await std::move(task);
    co_return result;
}

QCoro::Task<Result<void>> BridgePublisher::acknowledgeCompletion(QString taskId, std::int64_t completedAtEpochSeconds) const
{
    const BridgePublisher self = *this;
    auto made = self.authorizedRequest("PUT", QStringLiteral("v1/completion-acknowledgements"));
    if (!made)
        co_return unexpected(made.error());
    RelayRequest request = std::move(*made);
    auto task = putBody(self, std::move(request),
                        encodeBody(CompletionAcknowledgementBody{std::move(taskId), completedAtEpochSeconds}));
    auto result = co_await std::move(task);
    co_return result;
}

// Hands the two handlers to the recovery for this authorization. Success means both that they were
// attached and that access still held afterwards; if it ended meanwhile, the call reports
// suspended although attach() itself succeeded.
QCoro::Task<Result<void>> BridgePublisher::installRecoveryHandlers(Recovery::WorkHandler onWork,
                                                                   Recovery::ExhaustedHandler onExhausted) const
{
    const BridgePublisher self = *this;
    if (!self.m_authorization)
        co_return suspended();
    auto installing = self.m_services->recovery->attach(*self.m_authorization, std::move(onWork), std::move(onExhausted));
    auto installed = co_await std::move(installing);
    if (!installed)
        co_return unexpected(installed.error());
    co_return self.checkAccess();
}

// Lets the recovery bring its records in line with the service, giving it one closure to open a
// session and one to fetch work. Both go through within(), so the cancellation the recovery
// supplies stops them along with this publisher's own.
QCoro::Task<BridgePublisher::Result<void>> BridgePublisher::reconcileRecovery() const
{
    const BridgePublisher self = *this;
    if (!self.m_authorization)
        co_return suspended();
    BridgePublicationRecovery::Bootstrap bootstrap = [self](BridgePublicationRecovery::Cancellation task) {
        return self.within(task).openPublicationSession();
    };
    BridgePublicationRecovery::Reconcile work = [self](BridgePublicationRecovery::Cancellation task) {
        return self.within(task).requestDeliveryWork(false);
    };
    auto reconciling = self.m_services->recovery->reconcile(*self.m_authorization, std::move(bootstrap), std::move(work));
    auto reconciled = co_await std::move(reconciling);
    // Passed on as it is: an epoch change is not turned into publisherReplaced here, unlike in
    // currentSession().
    if (!reconciled)
        co_return unexpected(reconciled.error());
    co_return self.checkAccess();
}

// Works without suspending. The final access test means a resumed recovery is still reported as
// suspended if this publisher was cancelled.
Result<void> BridgePublisher::resumeRecovery() const
{
    if (!m_authorization)
        return suspended();
    if (auto resumed = m_services->recovery->resume(*m_authorization); !resumed)
        return resumed;
    return checkAccess();
}

// There are three outcomes to tell apart: true, false for a fence that has been passed, and a
// failure when the question could not be answered or access has ended.
Result<bool> BridgePublisher::isFenceCurrent(const Recovery::AcceptedFence& fence) const
{
    if (!m_authorization)
        return suspended();
    auto current = m_services->recovery->isCurrent(fence, *m_authorization);
    if (!current)
        return unexpected(current.error());
    if (auto ok = checkAccess(); !ok)
        return unexpected(ok.error());
    return *current;
}

// Writes a fixed text and reads no member, so logging a publisher cannot put its credential in the
// output. The state saver restores the caller's quoting and spacing afterwards.
QDebug operator<<(QDebug debug, const BridgePublisher&)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "BridgePublisher(<redacted credential>)";
    return debug;
}

std::ostream& operator<<(std::ostream& stream, const BridgePublisher&)
{
    return stream << "BridgePublisher(<redacted credential>)";
}

} // namespace velmora
