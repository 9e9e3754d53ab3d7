#pragma once

// The CodeBuddy client: the browser sign-in, the stored session and the usage reading through the
// CodeBuddy web service. It lives on the main thread; its operations are coroutines that may
// interleave at their waits and requests, and every result is tied to the client's revision: a
// new sign-in or a sign-out replaces it, and whatever was in flight ends with a cancelled failure
// and keeps nothing. The session lives only in the keychain.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"
#include "VelmoraRelay/provider_usage/additional_usage_transport.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace boost::json {
class object;
}

namespace velmora {

class Cancellation;
class Clock;
class Scheduler;

// Hands a page to the user's browser; false when the system could not.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    virtual bool open(const QUrl& page) = 0;
};

// The desktop's default browser (QDesktopServices).
class DesktopBrowserOpener final : public BrowserOpener {
public:
    bool open(const QUrl& page) override;
};

class CodeBuddyUsageClient {
public:
    struct Request {
        QNetworkRequest request;
        QByteArray method;
        // Only for POST.
        QByteArray body;
    };

    using SendResult = Expected<QByteArray, AdditionalUsageFailure>;
    // Sends a request and gives the body of its accepted answer; the cancellation, when given,
    // ends the request early.
    using Send = std::function<QCoro::Task<SendResult>(Request, std::shared_ptr<Cancellation>)>;

    // Where the session text is kept. `read` gives an empty text when nothing is stored; `save`
    // says whether the text was stored.
    struct Storage {
        std::function<QCoro::Task<QString>()> read;
        std::function<QCoro::Task<bool>(QString)> save;
        std::function<QCoro::Task<void>()> remove;
    };

    struct Environment {
        // The service's https origin (no path); its host is the service host.
        QUrl baseURL = codebuddy_usage::kDefaultBaseURL;
        // Where the sign-in waits; null means the real scheduler.
        Scheduler* scheduler = nullptr;
        // The current and the monotonic time; null means the system clock.
        const Clock* clock = nullptr;
        // Null means the desktop's browser.
        std::shared_ptr<BrowserOpener> browser;
    };

    inline static constexpr std::chrono::seconds kPollInterval{2};
    inline static constexpr std::chrono::seconds kSignInDeadline{180};
    // A session that expires sooner than this is refreshed before it is used.
    inline static constexpr double kRefreshMarginSeconds = 60;
    inline static constexpr double kPendingTokenCode = 11217;
    inline static constexpr double kAccountRetryCode = 12151;
    inline static const QString kReadingSource = QStringLiteral("CodeBuddy account");
    inline static const QString kPendingUserID = QStringLiteral("pending");

    CodeBuddyUsageClient(Send send, Storage storage);
    CodeBuddyUsageClient(Send send, Storage storage, Environment environment);
    ~CodeBuddyUsageClient();
    CodeBuddyUsageClient(const CodeBuddyUsageClient&) = delete;
    CodeBuddyUsageClient& operator=(const CodeBuddyUsageClient&) = delete;

    // The application's client: the usage transport, the keychain item of the session, the
    // desktop's browser. Created on first use, on the main thread.
    static CodeBuddyUsageClient& shared();

    // Sends through the usage transport without a loopback port (certificates checked as usual).
    static QCoro::Task<SendResult> defaultSend(Request request, std::shared_ptr<Cancellation> cancellation,
                                               additional_usage_transport::Options options = {});
    // The keychain item of the session, under the application's relay service.
    static Storage keychainStorage();

    QString serviceHost() const;
    QUuid revision() const { return m_revision; }

    // A request to the service: the path must start with one "/", the URL must stay on the service
    // host without user or password (else invalidResponse). POST with the body's compact JSON, GET
    // without one. With a session it carries "Authorization" and "X-User-Id"; an access token that
    // breaks the token rule is needsAuth.
    Expected<Request, AdditionalUsageFailure> makeRequest(const QString& path,
                                                          const std::optional<boost::json::object>& body,
                                                          const codebuddy_usage::Session* session) const;

    // Stores the session; a save that fails is needsSetup.
    QCoro::Task<Expected<void, AdditionalUsageFailure>> store(codebuddy_usage::Session session);

    // Ends whatever is in flight (at its next check) and removes the stored session. Never fails.
    QCoro::Task<void> signOut();

    // Asks the service for a page and a state, opens the page in the browser, polls every 2 s
    // for up to 180 s until the user approved, checks that the account is a personal one and
    // stores the session. A sign-in that fails leaves the stored session as it was.
    QCoro::Task<Expected<void, AdditionalUsageFailure>> signIn(std::shared_ptr<Cancellation> cancellation = nullptr);

    // One reading of the billing meter with the stored session, refreshed first when it expires
    // within 60 s.
    QCoro::Task<Expected<AdditionalUsageReading, AdditionalUsageFailure>>
    reading(std::shared_ptr<Cancellation> cancellation = nullptr);

private:
    QCoro::Task<bool> wait(std::chrono::milliseconds delay, std::shared_ptr<Cancellation> cancellation);
    bool current(const QUuid& started, const std::shared_ptr<Cancellation>& cancellation) const;
    double now() const;
    std::chrono::nanoseconds monotonic() const;

    Send m_send;
    Storage m_storage;
    Environment m_environment;
    QUuid m_revision;
};

} // namespace velmora
