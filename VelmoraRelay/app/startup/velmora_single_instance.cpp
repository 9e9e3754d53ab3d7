/*
 * Decides whether this process runs the application or hands its arguments to one already running:
 * a lock file settles who runs, a local socket carries the message. start() tries the lock, then
 * either listens or calls forward(). On the listening side acceptConnections() takes the sockets
 * and readMessage() gathers bytes until a message is complete, answers, and emits
 * argumentsReceived. Both ends compare the peer's user ID before arguments pass. Receiving depends
 * on the event loop, while forward() blocks its caller.
 */
#include "VelmoraRelay/app/startup/velmora_single_instance.h"

#include "VelmoraRelay/app/startup/velmora_instance_message.h"

#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace velmora {

namespace {

const QByteArray kAnswer = QByteArrayLiteral("ok\n");

const QLoggingCategory& instanceLog() { return logCategory("velmora.app.instance"); }

} // namespace

// Asks the kernel who is at the other end of the socket, so the answer does not rest on anything
// the peer sends. The result is wider than uid_t so that -1 can mean failure: no user ID widened
// to qint64 equals it, and callers treat a failed lookup as a foreign peer.
qint64 localPeerUserID(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return -1;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return -1;
    return static_cast<qint64>(credentials.uid);
}

QString VelmoraSingleInstance::defaultSocketPath()
{
    // Qt checks that the runtime folder is the user's own with mode 0700 (and makes a private one
    // when XDG_RUNTIME_DIR is unset); anything else gives no path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    // isDir() follows symbolic links, so a link to a folder needs its own test. One group or other
    // bit is enough to refuse: a folder with mode 0750 gives an empty path, and start() then runs
    // standalone.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::geteuid()
        || (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                  | QFile::WriteOther | QFile::ExeOther)))
        return {};
    return QDir(folder).filePath(reverseDomainName(QStringLiteral(".instance")));
}

VelmoraSingleInstance::VelmoraSingleInstance(QString socketPath, uid_t expectedUserID, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_expectedUserID(expectedUserID)
{
}

VelmoraSingleInstance::VelmoraSingleInstance(QObject* parent)
    : VelmoraSingleInstance(defaultSocketPath(), ::geteuid(), parent)
{
}

VelmoraSingleInstance::~VelmoraSingleInstance()
{
    if (m_server)
        m_server->close();
}

bool VelmoraSingleInstance::isListening() const { return m_server && m_server->isListening(); }

VelmoraSingleInstance::Role VelmoraSingleInstance::start(const QStringList& arguments)
{
    if (m_socketPath.isEmpty()) {
        log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "no-runtime-folder"}});
        return Role::standalone;
    }
    // The running instance holds the lock for as long as it runs; the kernel releases it when the
    // process ends, however it ends. Binding the socket alone cannot tell who runs: a listening
    // socket is put in place by renaming, which would take the place of a live one.
    Expected<FileLock> lock = FileLock::acquire(m_socketPath + QStringLiteral(".lock"), FileLock::Mode::Exclusive,
                                                FileLock::Wait::Try);
    // Only the lock's holder may remove the socket file; doing so before the lock is won could
    // unlink the socket of a running instance.
    if (lock) {
        // A socket left by an instance that ended is replaced.
        QLocalServer::removeServer(m_socketPath);
        if (listen()) {
            // The lock moves into the member so that it outlives this call. When listening fails
            // it stays local and is destroyed on return, so a standalone instance does not keep
            // it.
            m_lock = std::make_unique<FileLock>(std::move(*lock));
            return Role::primary;
        }
        log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "listen-failed"}});
        return Role::standalone;
    }
    // Only a busy lock shows that another instance runs. Other lock errors let the program start
    // alone instead of keeping the user out.
    if (!FileLock::isBusy(lock.error())) {
        log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "lock-failed"}});
        return Role::standalone;
    }
    if (forward(m_socketPath, m_expectedUserID, arguments, m_forwardTimeout))
        return Role::forwarded;
    log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "no-answer"}});
    return Role::unanswered;
}

bool VelmoraSingleInstance::listen()
{
    auto server = std::make_unique<QLocalServer>();
    // Must be set before listen(), which applies the access restriction when it creates the
    // socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, &VelmoraSingleInstance::acceptConnections);
    m_server = std::move(server);
    return true;
}

void VelmoraSingleInstance::acceptConnections()
{
    // One newConnection signal may find several connections queued, so the queue is drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (localPeerUserID(socket->socketDescriptor()) != static_cast<qint64>(m_expectedUserID)) {
            log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "foreign-peer"}});
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Limits how long a silent or slow peer can hold a connection. The timer is the socket's
        // child, so it goes away with the socket and cannot fire on a deleted one.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timer->start(kMessageTimeout);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected may not raise the signal again, so
        // they are read here once.
        readMessage(socket);
    }
}

void VelmoraSingleInstance::readMessage(QLocalSocket* socket)
{
    if (socket->property("velmoraDone").toBool())
        return;
    QByteArray buffer = socket->property("velmoraBuffer").toByteArray();
    // Reads at most one byte past the limit, which is enough to tell a full buffer from an
    // oversized one. A stored buffer never exceeds the limit, so the requested size stays at least
    // 1.
    buffer += socket->read(kMessageLimit + 1 - buffer.size());
    bool malformed = false;
    const std::optional<QStringList> arguments = instance_message::parse(buffer, malformed);
    if (malformed || (!arguments && buffer.size() > kMessageLimit)) {
        log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "bad-message"}});
        socket->setProperty("velmoraDone", true);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!arguments) {
        socket->setProperty("velmoraBuffer", buffer);
        return;
    }
    // Marked done first, so later readyRead signals cannot emit the arguments twice. The answer
    // goes out before the signal, so the waiting process is not held up by whatever the receivers
    // do.
    socket->setProperty("velmoraDone", true);
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(*arguments);
}

bool VelmoraSingleInstance::forward(const QString& socketPath, uid_t expectedUserID, const QStringList& arguments,
                                    std::chrono::milliseconds timeout)
{
    const std::optional<QByteArray> encoded = instance_message::encode(arguments);
    if (!encoded)
        return false;
    const QByteArray& message = *encoded;

    // The running instance may hold its lock a moment before it listens.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath);
        // Clamped at 0 because a negative timeout would make the wait unlimited.
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        // A missing socket or a refused connection can mean that the other instance is still
        // starting, so those are retried after 50 ms until the deadline; a 1000 ms timeout allows
        // about 20 attempts. Other errors end the call at once.
        if (deadline.hasExpired()
            || (socket.error() != QLocalSocket::ServerNotFoundError && socket.error() != QLocalSocket::ConnectionRefusedError))
            return false;
        socket.abort();
        QThread::msleep(50);
    }
    // Checked before writing, because the arguments can include a sign-in URL that another user's
    // process must not receive.
    if (localPeerUserID(socket.socketDescriptor()) != static_cast<qint64>(expectedUserID)) {
        log(instanceLog(), LogLevel::Warning, {{"event", "single-instance"}, {"result", "foreign-instance"}});
        socket.abort();
        return false;
    }
    socket.write(message);
    // The deadline covers connecting only; this wait and each wait for the answer get the full
    // timeout again.
    if (!socket.waitForBytesWritten(static_cast<int>(timeout.count())))
        return false;
    QByteArray answer;
    while (answer.size() < kAnswer.size()) {
        // A failed wait ends the loop only when nothing is buffered, so an answer sent just before
        // the peer disconnected is still read. An answer may come in pieces, such as two bytes and
        // then one.
        if (!socket.waitForReadyRead(static_cast<int>(timeout.count())) && socket.bytesAvailable() == 0)
            break;
        answer += socket.read(kAnswer.size() - answer.size());
    }
    return answer == kAnswer;
}

} // namespace velmora

#include "moc_velmora_single_instance.cpp"
