#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <deque>
#include <mutex>

namespace velmora {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");
// How long the look-up before a read may take: activating the service on the bus included.
constexpr int kSearchTimeoutMs = 25'000;

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

// One operation, from the moment it is made until its outcome is handed over. Touched only on
// the worker thread once it has been queued there.
struct Job {
    KeychainRequest request;
    KeychainStore::Completion done;
    bool started = false;
    bool finished = false;
};

// The one thread all QtKeychain jobs of the process run on. QtKeychain queues its jobs in a
// single executor object that belongs to the thread of the first job, so every job must come
// from the same thread. The jobs run one at a time so that "started" means the Secret Service
// has the request.
struct Worker {
    QThread thread;
    QObject* context = nullptr;
    std::deque<std::shared_ptr<Job>> queue; // worker thread only
    std::shared_ptr<Job> running;           // worker thread only
};

std::mutex g_workerMutex;
Worker* g_worker = nullptr;
bool g_workerStopped = false;

PlatformError keychainError(const char* what, const QString& service, const Outcome& outcome)
{
    // The account is left out: it can be an e-mail address, and these messages reach logs.
    return PlatformError{QStringLiteral("Cannot %1 the keychain item of %2: %3")
                             .arg(QLatin1String(what), service,
                                  outcome.message.isEmpty() ? QStringLiteral("unknown error") : outcome.message),
                         static_cast<int>(outcome.error)};
}

const char* verb(KeychainRequest::Kind kind)
{
    switch (kind) {
    case KeychainRequest::Kind::Load:
        return "read";
    case KeychainRequest::Kind::Save:
        return "save";
    case KeychainRequest::Kind::Remove:
        return "delete";
    }
    return "use";
}

KeychainOutcome outcomeOf(const KeychainRequest& request, Outcome outcome)
{
    if (outcome.error == QKeychain::NoError) {
        if (request.kind == KeychainRequest::Kind::Load)
            return std::optional<QByteArray>(std::move(outcome.data));
        return std::optional<QByteArray>();
    }
    if (outcome.error == QKeychain::EntryNotFound && request.kind != KeychainRequest::Kind::Save)
        return std::optional<QByteArray>(); // no such item; removing a missing item succeeds
    return unexpected(keychainError(verb(request.kind), request.service, outcome));
}

void finish(const std::shared_ptr<Job>& job, KeychainOutcome outcome)
{
    if (job->finished)
        return;
    job->finished = true;
    KeychainStore::Completion done = std::move(job->done);
    job->done = nullptr;
    done(std::move(outcome));
}

void runNext(Worker* w);
void startKeychainJob(Worker* w, const std::shared_ptr<Job>& job);

void endRunning(Worker* w, const std::shared_ptr<Job>& job, KeychainOutcome outcome)
{
    if (w->running == job)
        w->running.reset();
    finish(job, std::move(outcome));
    runNext(w);
}

// A read first asks the Secret Service, without any prompt, which items match: QtKeychain's read
// unlocks a locked keyring (asking the user for its password), and on a desktop without a keyring
// the Secret Service may offer to create one. A read does neither: no matching item is no secret,
// and an item that is only in a locked keyring is an error (the keyring stays locked). Only an
// item that can be read as it is goes on to QtKeychain.
void startLoad(Worker* w, const std::shared_ptr<Job>& job)
{
    QDBusMessage search = QDBusMessage::createMethodCall(kSecretServiceName, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    // QtKeychain's items carry the service as "server" and the account as "user".
    const QMap<QString, QString> attributes{{QStringLiteral("server"), job->request.service},
                                            {QStringLiteral("user"), job->request.account}};
    search << QVariant::fromValue(attributes);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(search, kSearchTimeoutMs), w->context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, w->context, [w, job](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (job->finished)
            return;
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *call;
        if (reply.isError()) {
            Outcome outcome;
            outcome.error = QKeychain::NoBackendAvailable;
            outcome.message = reply.error().message();
            endRunning(w, job, unexpected(keychainError("read", job->request.service, outcome)));
            return;
        }
        if (!reply.argumentAt<0>().isEmpty()) {
            startKeychainJob(w, job);
            return;
        }
        if (!reply.argumentAt<1>().isEmpty()) {
            endRunning(w, job,
                       unexpected(PlatformError{QStringLiteral("The keychain item of %1 is in a locked keyring; a read "
                                                               "does not unlock it")
                                                    .arg(job->request.service),
                                                EACCES}));
            return;
        }
        endRunning(w, job, std::optional<QByteArray>());
    });
}

void startJob(Worker* w, const std::shared_ptr<Job>& job)
{
    job->started = true;
    w->running = job;
    if (job->request.kind == KeychainRequest::Kind::Load)
        startLoad(w, job);
    else
        startKeychainJob(w, job);
}

void startKeychainJob(Worker* w, const std::shared_ptr<Job>& job)
{
    const KeychainRequest& request = job->request;
    QKeychain::Job* keychainJob = nullptr;
    switch (request.kind) {
    case KeychainRequest::Kind::Load:
        keychainJob = new QKeychain::ReadPasswordJob(request.service);
        break;
    case KeychainRequest::Kind::Save: {
        auto* write = new QKeychain::WritePasswordJob(request.service);
        write->setBinaryData(request.secret);
        keychainJob = write;
        break;
    }
    case KeychainRequest::Kind::Remove:
        keychainJob = new QKeychain::DeletePasswordJob(request.service);
        break;
    }
    keychainJob->setAutoDelete(true);
    keychainJob->setInsecureFallback(false);
    keychainJob->setKey(request.account);
    QObject::connect(keychainJob, &QKeychain::Job::finished, w->context, [w, job](QKeychain::Job* done) {
        Outcome outcome;
        outcome.error = done->error();
        outcome.message = done->errorString();
        if (job->request.kind == KeychainRequest::Kind::Load && outcome.error == QKeychain::NoError)
            outcome.data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
        endRunning(w, job, outcomeOf(job->request, std::move(outcome)));
    });
    keychainJob->start();
}

void runNext(Worker* w)
{
    while (!w->running && !w->queue.empty()) {
        std::shared_ptr<Job> next = std::move(w->queue.front());
        w->queue.pop_front();
        if (!next->finished)
            startJob(w, next);
    }
}

void stopWorker()
{
    std::lock_guard lock(g_workerMutex);
    if (!g_worker)
        return;
    Worker* w = g_worker;
    // Whoever still waits learns that the operation ended without an answer.
    QMetaObject::invokeMethod(
        w->context,
        [w] {
            const PlatformError closing{QStringLiteral("The application closed before the Secret Service answered"), ECANCELED};
            if (w->running)
                finish(w->running, unexpected(closing));
            for (const auto& job : w->queue)
                finish(job, unexpected(closing));
            w->queue.clear();
            w->running.reset();
        },
        Qt::BlockingQueuedConnection);
    w->thread.quit();
    w->thread.wait();
    delete w->context;
    delete w;
    g_worker = nullptr;
    g_workerStopped = true;
}

Worker* worker(QString& whyNot)
{
    std::lock_guard lock(g_workerMutex);
    if (g_worker)
        return g_worker;
    if (g_workerStopped || !QCoreApplication::instance()) {
        whyNot = QStringLiteral("The keychain is not available without a running application");
        return nullptr;
    }
    auto* created = new Worker;
    created->thread.setObjectName(reverseDomainName(QStringLiteral(".keychain")));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    created->context = new QObject;
    created->context->moveToThread(&created->thread);
    created->thread.start();
    g_worker = created;
    qAddPostRoutine(stopWorker);
    return g_worker;
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

void SecretServiceKeychain::start(KeychainRequest request, Completion done)
{
    QString whyNot;
    Worker* w = worker(whyNot);
    if (!w) {
        done(unexpected(PlatformError{whyNot, static_cast<int>(QKeychain::NoBackendAvailable)}));
        return;
    }
    if (QThread::currentThread() == &w->thread) {
        done(unexpected(PlatformError{QStringLiteral("The keychain cannot be called from its own worker"), EDEADLK}));
        return;
    }
    auto job = std::make_shared<Job>();
    job->request = std::move(request);
    job->done = std::move(done);
    const std::chrono::milliseconds timeout = m_timeout;
    QMetaObject::invokeMethod(
        w->context,
        [w, job, timeout] {
            w->queue.push_back(job);
            // Not started by then (other operations are ahead of it, or one of them waits for the
            // user): give up on it before the Secret Service ever sees it.
            QTimer::singleShot(timeout, w->context, [job, timeout] {
                if (job->started)
                    return;
                finish(job, unexpected(PlatformError{
                                QStringLiteral("The keychain did not get to the request to %1 the item of %2 within %3 s; "
                                               "nothing was changed")
                                    .arg(QLatin1String(verb(job->request.kind)), job->request.service)
                                    .arg(timeout.count() / 1000.0),
                                ETIMEDOUT}));
            });
            runNext(w);
        },
        Qt::QueuedConnection);
}

bool SecretServiceKeychain::isServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(kSecretServiceName).value())
        return true;
    return daemon->activatableServiceNames().value().contains(kSecretServiceName);
}

} // namespace velmora
