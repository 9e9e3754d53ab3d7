#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMetaObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <mutex>

namespace velmora {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

enum class Operation { Read, Write, Delete };

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

struct Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Outcome outcome;
};

// The one thread all QtKeychain jobs of the process run on. QtKeychain queues its jobs in a
// single executor object that belongs to the thread of the first job, so every job must come
// from the same thread.
struct Worker {
    QThread thread;
    QObject* context = nullptr;
};

std::mutex g_workerMutex;
Worker* g_worker = nullptr;
bool g_workerStopped = false;

void stopWorker()
{
    std::lock_guard lock(g_workerMutex);
    if (!g_worker)
        return;
    g_worker->thread.quit();
    g_worker->thread.wait();
    delete g_worker->context;
    delete g_worker;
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
    created->context = new QObject;
    created->context->moveToThread(&created->thread);
    created->thread.start();
    g_worker = created;
    qAddPostRoutine(stopWorker);
    return g_worker;
}

Outcome run(Operation operation, const QString& service, const QString& account, const QByteArray& secret,
            std::chrono::milliseconds timeout)
{
    QString whyNot;
    Worker* w = worker(whyNot);
    if (!w)
        return {QKeychain::NoBackendAvailable, whyNot, {}};
    if (QThread::currentThread() == &w->thread)
        return {QKeychain::OtherError, QStringLiteral("The keychain cannot be called from its own worker"), {}};

    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        w->context,
        [pending, operation, service, account, secret] {
            QKeychain::Job* job = nullptr;
            switch (operation) {
            case Operation::Read:
                job = new QKeychain::ReadPasswordJob(service);
                break;
            case Operation::Write: {
                auto* write = new QKeychain::WritePasswordJob(service);
                write->setBinaryData(secret);
                job = write;
                break;
            }
            case Operation::Delete:
                job = new QKeychain::DeletePasswordJob(service);
                break;
            }
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            job->setKey(account);
            QObject::connect(job, &QKeychain::Job::finished, [pending, operation](QKeychain::Job* done) {
                Outcome outcome;
                outcome.error = done->error();
                outcome.message = done->errorString();
                if (operation == Operation::Read && outcome.error == QKeychain::NoError)
                    outcome.data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
                {
                    std::lock_guard lock(pending->mutex);
                    pending->outcome = std::move(outcome);
                    pending->done = true;
                }
                pending->finished.notify_all();
            });
            job->start();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, timeout, [&] { return pending->done; })) {
        return {QKeychain::OtherError,
                QStringLiteral("The Secret Service did not answer within %1 s").arg(timeout.count() / 1000.0), {}};
    }
    return std::move(pending->outcome);
}

PlatformError keychainError(const char* what, const QString& service, const Outcome& outcome)
{
    // The account is left out: it can be an e-mail address, and these messages reach logs.
    return PlatformError{QStringLiteral("Cannot %1 the keychain item of %2: %3")
                             .arg(QLatin1String(what), service,
                                  outcome.message.isEmpty() ? QStringLiteral("unknown error") : outcome.message),
                         static_cast<int>(outcome.error)};
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

Expected<std::optional<QByteArray>> SecretServiceKeychain::load(const QString& service, const QString& account)
{
    Outcome outcome = run(Operation::Read, service, account, {}, m_timeout);
    if (outcome.error == QKeychain::NoError)
        return std::optional<QByteArray>(std::move(outcome.data));
    if (outcome.error == QKeychain::EntryNotFound)
        return std::optional<QByteArray>();
    return unexpected(keychainError("read", service, outcome));
}

Expected<void> SecretServiceKeychain::save(const QString& service, const QString& account, const QByteArray& secret)
{
    const Outcome outcome = run(Operation::Write, service, account, secret, m_timeout);
    if (outcome.error == QKeychain::NoError)
        return {};
    return unexpected(keychainError("save", service, outcome));
}

Expected<void> SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    const Outcome outcome = run(Operation::Delete, service, account, {}, m_timeout);
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
        return {};
    return unexpected(keychainError("delete", service, outcome));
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
