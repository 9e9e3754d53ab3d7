/*
 * Turns the calls of sign-in, reading and sign-out into chains of HTTP requests, each built by
 * makeRequest, sent through the injected m_send and parsed by the codebuddy_usage functions.
 * Sign-in gets a token answer by polling, looks up the account behind it and hands the resulting
 * session to store; a reading loads that session, renews it when it is about to expire and asks
 * the billing meter. Sign-in and reading remember m_revision at their start and compare it after
 * their waits, before they act on what came back. Failures travel as returned values, and the
 * first one ends the chain.
 */
#include "VelmoraRelay/provider_usage/codebuddy_usage_client.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"

#include <QDesktopServices>
#include <QFuture>
#include <QPromise>
#include <QUrlQuery>

#include <QCoroFuture>
#include <QCoroTask>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <mutex>

namespace velmora {

namespace {

using boost::json::object;
using Failure = AdditionalUsageFailure;

Failure cancelledFailure()
{
    // Has an origin of its own, so callers can tell a superseded or cancelled operation from a
    // failure of the service.
    return Failure::other(Failure::Origin::cancelled, QStringLiteral("The CodeBuddy operation was superseded or cancelled"));
}

Failure readingError(AdditionalUsageError error) { return Failure(error); }

// The bytes of one request body, compact.
QByteArray compact(const object& body) { return json::write(boost::json::value(body)).value_or(QByteArray("{}")); }

// The billing meter's question: the first 200 packages that are usable now or used up.
object billingBody()
{
    object body;
    body["PageNumber"] = 1;
    body["PageSize"] = 200;
    body["ProductCode"] = "p_tcaca";
    // The same two statuses that codebuddy_usage::windows turns into usage windows.
    body["Status"] = boost::json::array{0, 3};
    body["OnlyValidPeriod"] = true;
    return body;
}

// A one-shot wake-up that either the scheduler or a cancellation fires, whichever comes first.
struct Wake {
    // The scheduler's callback and the cancellation's callback both call fire on one shared Wake,
    // so the lock and the flag let the first call finish the promise and turn the second into a
    // no-op.
    std::mutex lock;
    bool fired = false;
    QPromise<void> promise;

    void fire()
    {
        std::lock_guard guard(lock);
        if (fired)
            return;
        fired = true;
        promise.finish();
    }
};

} // namespace

bool DesktopBrowserOpener::open(const QUrl& page) { return QDesktopServices::openUrl(page); }

CodeBuddyUsageClient::CodeBuddyUsageClient(Send send, Storage storage)
    : CodeBuddyUsageClient(std::move(send), std::move(storage), Environment{})
{
}

CodeBuddyUsageClient::CodeBuddyUsageClient(Send send, Storage storage, Environment environment)
    : m_send(std::move(send))
    , m_storage(std::move(storage))
    , m_environment(std::move(environment))
    , m_revision(QUuid::createUuid())
{
    // The browser default is filled in once here, whereas a null scheduler or clock stays null and
    // is resolved at each use.
    if (!m_environment.browser)
        m_environment.browser = std::make_shared<DesktopBrowserOpener>();
}

CodeBuddyUsageClient::~CodeBuddyUsageClient() = default;

CodeBuddyUsageClient& CodeBuddyUsageClient::shared()
{
    // The lambda adapts defaultSend to the two-argument Send type: a function's default argument
    // for the transport options is not carried into a std::function.
    static CodeBuddyUsageClient client(
        [](Request request, std::shared_ptr<Cancellation> cancellation) {
            return defaultSend(std::move(request), std::move(cancellation));
        },
        keychainStorage());
    return client;
}

CodeBuddyUsageClient::Storage CodeBuddyUsageClient::keychainStorage()
{
    Storage storage;
    storage.read = [] { return loadKeychainStringAsync(codebuddy_usage::kKeychainAccount); };
    storage.save = [](QString text) { return saveKeychainStringAsync(std::move(text), codebuddy_usage::kKeychainAccount); };
    storage.remove = [] { return deleteKeychainStringAsync(codebuddy_usage::kKeychainAccount); };
    return storage;
}

QCoro::Task<CodeBuddyUsageClient::SendResult> CodeBuddyUsageClient::defaultSend(
    Request request, std::shared_ptr<Cancellation> cancellation, additional_usage_transport::Options options)
{
    // The cancellation argument replaces whatever the given options held.
    options.cancellation = std::move(cancellation);
    // Only a starting value, since the result type needs one; both branches below overwrite it.
    additional_usage_transport::Result answer = unexpected(readingError(AdditionalUsageError::unavailable()));
    if (request.method == "POST")
        answer = co_await additional_usage_transport::post(request.request, request.body, std::nullopt, options);
    else
        answer = co_await additional_usage_transport::data(request.request, std::nullopt, options);
    if (!answer)
        co_return unexpected(answer.error());
    const QByteArray body = answer->body;
    co_return body;
}

QString CodeBuddyUsageClient::serviceHost() const { return m_environment.baseURL.host(); }

double CodeBuddyUsageClient::now() const
{
    return (m_environment.clock ? *m_environment.clock : SystemClock::shared()).nowSecondsSinceEpoch();
}

std::chrono::nanoseconds CodeBuddyUsageClient::monotonic() const
{
    return (m_environment.clock ? *m_environment.clock : SystemClock::shared()).monotonic();
}

// True while the operation may go on: not cancelled, and no sign-in or sign-out has replaced the
// revision it started with. For example, sign-in A starts with revision R1 and a second sign-in
// sets R2; A's next check compares R2 with R1 and ends it. A reading leaves the revision alone, so
// several readings can run side by side.
bool CodeBuddyUsageClient::current(const QUuid& started, const std::shared_ptr<Cancellation>& cancellation) const
{
    return !(cancellation && cancellation->isCancelled()) && m_revision == started;
}

Expected<CodeBuddyUsageClient::Request, AdditionalUsageFailure>
CodeBuddyUsageClient::makeRequest(const QString& path, const std::optional<object>& body,
                                  const codebuddy_usage::Session* session) const
{
    const auto refused = [] { return unexpected(readingError(AdditionalUsageError::invalidResponse())); };
    // The base URL and the path are joined as plain text, so the leading slash is what ends the
    // host name; a path such as ".example.org/x" would otherwise extend the host. The parsed URL
    // is then checked again below.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")))
        return refused();
    const QUrl url(m_environment.baseURL.toString() + path, QUrl::StrictMode);
    if (!url.isValid() || url.host() != serviceHost() || !url.userName().isEmpty() || !url.password().isEmpty())
        return refused();

    Request request;
    request.request = QNetworkRequest(url);
    request.request.setTransferTimeout(60'000); // the transport replaces it with its own
    request.request.setRawHeader("Accept", "application/json");
    request.request.setRawHeader("Content-Type", "application/json");
    request.request.setRawHeader("X-Client-Platform", "CLI");
    request.request.setRawHeader("X-Domain", serviceHost().toUtf8());
    // The presence of the body picks the method, not its content: an empty object gives a POST
    // with "{}", as the state and refresh requests use it, while nullopt gives a GET.
    if (body) {
        request.method = "POST";
        request.body = compact(*body);
    } else {
        request.method = "GET";
    }
    if (session) {
        // Checked again here because decodeSession asks just for a text, and the token goes into a
        // header line, where a line break must not appear.
        const auto token = codebuddy_usage::validatedToken(session->accessToken.reveal());
        if (!token)
            return unexpected(readingError(AdditionalUsageError::needsAuth()));
        // Percent-encoding keeps the header value in ASCII: "a b" becomes "a%20b", while the
        // listed punctuation, such as "@", stays as it is. An empty identifier gives an empty
        // result and is refused as needsAuth.
        const QByteArray userID = QUrl::toPercentEncoding(session->userID, "!$&'()*+,;=:@/");
        if (userID.isEmpty())
            return unexpected(readingError(AdditionalUsageError::needsAuth()));
        request.request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.request.setRawHeader("X-User-Id", userID);
    }
    return request;
}

QCoro::Task<Expected<void, AdditionalUsageFailure>> CodeBuddyUsageClient::store(codebuddy_usage::Session session)
{
    const QByteArray encoded = codebuddy_usage::encode(session);
    // An encoding that comes out empty is reported like a failed save, and the storage is not
    // touched.
    if (encoded.isEmpty())
        co_return unexpected(readingError(AdditionalUsageError::needsSetup()));
    const bool saved = co_await m_storage.save(QString::fromUtf8(encoded));
    if (!saved)
        co_return unexpected(readingError(AdditionalUsageError::needsSetup()));
    co_return Expected<void, AdditionalUsageFailure>{};
}

QCoro::Task<void> CodeBuddyUsageClient::signOut()
{
    // Replaced before the removal is awaited, so an operation that resumes during the removal
    // already finds itself out of date and does not go on to store its session.
    m_revision = QUuid::createUuid();
    co_await m_storage.remove();
}

// Sleeps for the delay or until the cancellation fires, and returns false when cancelled. A
// changed revision neither wakes it nor alters its result, so callers also ask current()
// afterwards.
QCoro::Task<bool> CodeBuddyUsageClient::wait(std::chrono::milliseconds delay, std::shared_ptr<Cancellation> cancellation)
{
    // Shared ownership, because both callbacks hold the Wake and either may outlive this
    // coroutine's use of it.
    auto wake = std::make_shared<Wake>();
    QFuture<void> future = wake->promise.future();
    wake->promise.start();
    Scheduler& scheduler = m_environment.scheduler ? *m_environment.scheduler : SystemScheduler::shared();
    ScheduledWork work = scheduler.schedule(delay, nullptr, [wake] { wake->fire(); });
    const int handler = cancellation ? cancellation->onCancel([wake] { wake->fire(); }) : 0;
    co_await future;
    // Whichever side lost the race is withdrawn here; without this, repeated polls would leave
    // handlers piling up on one cancellation.
    work.cancel();
    if (cancellation)
        cancellation->removeHandler(handler);
    // Judged by the cancellation's state rather than by which callback fired, so a cancellation
    // that arrives just as the delay ends still counts.
    co_return !(cancellation && cancellation->isCancelled());
}

QCoro::Task<Expected<void, AdditionalUsageFailure>> CodeBuddyUsageClient::signIn(std::shared_ptr<Cancellation> cancellation)
{
    using codebuddy_usage::objectBody;
    using codebuddy_usage::payload;
    // Taking a new revision at the start makes any earlier sign-in or reading stale at its next
    // check, even if this sign-in later fails.
    m_revision = QUuid::createUuid();
    const QUuid started = m_revision;
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());

    // The page and the state.
    const auto authorizationRequest = makeRequest(QStringLiteral("/v2/plugin/auth/state?platform=CLI"), object{}, nullptr);
    if (!authorizationRequest)
        co_return unexpected(authorizationRequest.error());
    const SendResult authorizationAnswer = co_await m_send(*authorizationRequest, cancellation);
    if (!authorizationAnswer)
        co_return unexpected(authorizationAnswer.error());
    const auto authorizationData = payload(*authorizationAnswer);
    if (!authorizationData)
        co_return unexpected(authorizationData.error());
    const auto authorization = codebuddy_usage::authorization(*authorizationData, serviceHost());
    if (!authorization)
        co_return unexpected(readingError(authorization.error()));
    // Checked right before the browser opens, so a sign-in that was superseded during the request
    // does not show the user a page.
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());

    if (!m_environment.browser->open(authorization->pageURL))
        co_return unexpected(readingError(AdditionalUsageError::unavailable()));
    // The time starts once the page is open and runs on the monotonic clock, so a change of the
    // system time neither shortens nor extends it. The account retries below share the same
    // deadline.
    const auto deadline = monotonic() + std::chrono::nanoseconds(kSignInDeadline);
    const auto beforeDeadline = [this, deadline] { return monotonic() < deadline; };
    QUrlQuery stateQuery;
    stateQuery.addQueryItem(QStringLiteral("state"), authorization->state);
    const QString query = stateQuery.query(QUrl::FullyEncoded);

    // Wait for the user's approval.
    std::optional<object> tokenData;
    std::optional<codebuddy_usage::Session> pending;
    // The deadline is tested before the 2 s wait, so a round that begins at 179 s sends its poll
    // at about 181 s. An approval found that late leaves the loop and is refused by the test that
    // follows it.
    while (beforeDeadline()) {
        if (!co_await wait(kPollInterval, cancellation) || !current(started, cancellation))
            co_return unexpected(cancelledFailure());
        const auto pollRequest = makeRequest(QStringLiteral("/v2/plugin/auth/token?") + query, std::nullopt, nullptr);
        if (!pollRequest)
            co_return unexpected(pollRequest.error());
        const SendResult pollAnswer = co_await m_send(*pollRequest, cancellation);
        if (!pollAnswer)
            co_return unexpected(pollAnswer.error());
        // Read without the envelope rules, because payload would turn the "still pending" code
        // into invalidResponse and end the sign-in.
        auto poll = objectBody(*pollAnswer);
        if (!poll)
            co_return unexpected(poll.error());
        const auto code = additional_usage_reading::number(poll->if_contains("code"));
        const boost::json::value* data = poll->if_contains("data");
        // A missing or non-numeric code leaves `code` empty, which equals neither 0 nor the
        // pending code. Code 0 without a usable access token also falls through to needsAuth
        // below.
        if (code == 0.0 && data && data->is_object() &&
            codebuddy_usage::validatedToken(data->get_object().if_contains("accessToken"))) {
            // The account's identifier is not known yet, and codebuddy_usage::session refuses an
            // empty one, so a placeholder stands in. This session serves to authorize the account
            // request and is not stored.
            auto session = codebuddy_usage::session(data->get_object(), kPendingUserID, now(), serviceHost());
            if (!session)
                co_return unexpected(readingError(session.error()));
            // Copied out because `data` points into `poll`, which ends with this round; the answer
            // is needed again once the real identifier is known.
            tokenData = data->get_object();
            pending = std::move(*session);
            break;
        }
        if (code == kPendingTokenCode)
            continue; // the loop's test ends the wait at the deadline
        co_return unexpected(readingError(AdditionalUsageError::needsAuth()));
    }
    // Covers two cases: the loop ran out of time without a token, or the token came after the
    // deadline.
    if (!pending || !beforeDeadline())
        co_return unexpected(readingError(AdditionalUsageError::needsAuth()));
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());

    // The account must be a personal one.
    const auto accountRequest = makeRequest(QStringLiteral("/v2/plugin/login/account?") + query, std::nullopt, &*pending);
    if (!accountRequest)
        co_return unexpected(accountRequest.error());
    std::optional<object> account;
    for (;;) {
        const SendResult answer = co_await m_send(*accountRequest, cancellation);
        if (!answer)
            co_return unexpected(answer.error());
        const auto parsed = objectBody(*answer);
        if (!parsed)
            co_return unexpected(parsed.error());
        // The retry code is looked for before payload is applied, since payload would refuse it as
        // invalidResponse. The same request is then sent again after 2 s.
        if (additional_usage_reading::number(parsed->if_contains("code")) == kAccountRetryCode) {
            if (!co_await wait(kPollInterval, cancellation))
                co_return unexpected(cancelledFailure());
            if (!beforeDeadline())
                co_return unexpected(readingError(AdditionalUsageError::needsAuth()));
            if (!current(started, cancellation))
                co_return unexpected(cancelledFailure());
            continue;
        }
        // Parses the same body a second time, now by the envelope rules, so that 401 and 403
        // become needsAuth and 429 becomes a rate limit.
        auto data = payload(*answer);
        if (!data)
            co_return unexpected(data.error());
        account = std::move(*data);
        break;
    }
    const boost::json::value* uid = account->if_contains("uid");
    const boost::json::value* type = account->if_contains("type");
    if (!uid || !uid->is_string() || !type || !type->is_string())
        co_return unexpected(readingError(AdditionalUsageError::needsAuth()));
    const QString kind = QString::fromUtf8(type->get_string().data(), qsizetype(type->get_string().size()));
    // Compared without regard to case, so "Personal" passes as well; any other kind of account
    // ends the sign-in before anything is stored.
    if (kind.toLower() != QLatin1String("personal"))
        co_return unexpected(readingError(AdditionalUsageError::needsAuth()));
    const QString userID = QString::fromUtf8(uid->get_string().data(), qsizetype(uid->get_string().size()));
    // Builds the session anew from the kept token answer, which also puts the account's identifier
    // through the checks that the placeholder passed earlier.
    auto session = codebuddy_usage::session(*tokenData, userID, now(), serviceHost());
    if (!session)
        co_return unexpected(readingError(session.error()));
    // The last check before the keychain is written. Every failure up to here returns without a
    // save, which is what leaves an earlier session in place.
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());
    co_return co_await store(std::move(*session));
}

QCoro::Task<Expected<AdditionalUsageReading, AdditionalUsageFailure>>
CodeBuddyUsageClient::reading(std::shared_ptr<Cancellation> cancellation)
{
    // Remembers the revision without replacing it, so a reading does not disturb a sign-in in
    // progress but is ended by one that starts later.
    const QUuid started = m_revision;
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());
    const QString stored = co_await m_storage.read();
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());
    auto decoded = codebuddy_usage::decodeSession(stored.toUtf8());
    if (!decoded)
        co_return unexpected(decoded.error());
    codebuddy_usage::Session session = std::move(*decoded);

    // With now() at 1000, an expiry of 1050 leaves 50 s and triggers a refresh, while 1060 leaves
    // exactly 60 s and the token is used as it is. A session without an expiry skips the refresh.
    if (session.expiresAt && *session.expiresAt - now() < kRefreshMarginSeconds) {
        const auto refreshToken =
            session.refreshToken ? codebuddy_usage::validatedToken(session.refreshToken->reveal()) : std::nullopt;
        if (!refreshToken)
            co_return unexpected(readingError(AdditionalUsageError::needsAuth()));
        // Built without the session, so the request carries no "Authorization" or "X-User-Id"; the
        // refresh token goes in its own header below.
        auto refreshRequest = makeRequest(QStringLiteral("/v2/plugin/auth/token/refresh"), object{}, nullptr);
        if (!refreshRequest)
            co_return unexpected(refreshRequest.error());
        refreshRequest->request.setRawHeader("X-Refresh-Token", refreshToken->toUtf8());
        refreshRequest->request.setRawHeader("X-Auth-Refresh-Source", "plugin");
        const SendResult answer = co_await m_send(*refreshRequest, cancellation);
        if (!answer)
            co_return unexpected(answer.error());
        const auto data = codebuddy_usage::payload(*answer);
        if (!data)
            co_return unexpected(data.error());
        // The user identifier is carried over from the stored session; the refresh answer supplies
        // the tokens and the expiry.
        auto renewed = codebuddy_usage::session(*data, session.userID, now(), serviceHost());
        if (!renewed)
            co_return unexpected(readingError(renewed.error()));
        // Must come before store: if the user signed out during the refresh, saving now would
        // bring the removed session back.
        if (!current(started, cancellation))
            co_return unexpected(cancelledFailure());
        // The renewed session is saved before it is used, and a failed save ends the reading.
        // store takes its argument by value, so `renewed` is still whole for the move below.
        const auto stored = co_await store(*renewed);
        if (!stored)
            co_return unexpected(stored.error());
        session = std::move(*renewed);
    }

    const auto billingRequest = makeRequest(QStringLiteral("/billing/meter/get-user-resource"), billingBody(), &session);
    if (!billingRequest)
        co_return unexpected(billingRequest.error());
    const SendResult answer = co_await m_send(*billingRequest, cancellation);
    if (!answer)
        co_return unexpected(answer.error());
    // A sign-out or a new sign-in during the request makes this answer belong to a session that is
    // no longer the client's, so it is dropped instead of being shown.
    if (!current(started, cancellation))
        co_return unexpected(cancelledFailure());
    auto windows = codebuddy_usage::windows(*answer, now());
    if (!windows)
        co_return unexpected(windows.error());
    co_return AdditionalUsageReading{std::move(*windows), now(), kReadingSource};
}

} // namespace velmora
