/*
 * Runs one helper process over a socket pair and keeps at most one waiting request per attached
 * preview. A request is encoded into m_pending, start() launches the helper when there is no
 * socket, send() writes what has not gone out, and readReplies() matches each answer to its entry
 * before it emits a signal. One timer covers all waiting requests. Losing the helper leads to
 * fail(), which drops the connection and answers everything still waiting, so the next request
 * starts a new one. A preview must attach() before it asks, since requests with an unknown id are
 * dropped.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_process.h"

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_protocol.h"
#include "VelmoraRelay/platform/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

namespace {

using namespace holographic_weave_preview;

const QLoggingCategory& previewLogCategory()
{
    return logCategory("velmora.atmosphere");
}

constexpr char kHelperName[] = "velmora-weave-preview";
// The descriptor the helper finds its socket at.
constexpr int kHelperSocket = 3;

} // namespace

VelmoraHolographicWeavePreviewProcess::VelmoraHolographicWeavePreviewProcess(QObject* parent)
    : QObject(parent), m_helperPath(defaultHelperPath())
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { fail(u"the helper did not answer in time"_qs, true); });
}

VelmoraHolographicWeavePreviewProcess::~VelmoraHolographicWeavePreviewProcess()
{
    // Cleared first, so that a fail() set off by the closing socket finds no request to log or
    // answer.
    m_pending.clear();
    if (m_socket)
        m_socket->abort();
    if (m_process) {
        // The finished signal that waitForFinished() can emit is no longer wanted; the process is
        // a child of this object and is deleted with it.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

VelmoraHolographicWeavePreviewProcess* VelmoraHolographicWeavePreviewProcess::shared()
{
    // The pointer turns null when the application object deletes its child, so a later call builds
    // another instead of returning a dangling one.
    static QPointer<VelmoraHolographicWeavePreviewProcess> process;
    if (!process)
        process = new VelmoraHolographicWeavePreviewProcess(QCoreApplication::instance());
    return process;
}

QString VelmoraHolographicWeavePreviewProcess::defaultHelperPath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kHelperName));
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef VELMORA_WEAVE_PREVIEW_BUILD_PATH
    return QStringLiteral(VELMORA_WEAVE_PREVIEW_BUILD_PATH);
#else
    return beside;
#endif
}

quint32 VelmoraHolographicWeavePreviewProcess::attach()
{
    // Ids count up instead of being reused after detach(), so a late reply for a preview that left
    // does not find the entry of a newer one.
    const quint32 id = m_nextPreviewID++;
    m_attached.insert(id, true);
    return id;
}

void VelmoraHolographicWeavePreviewProcess::detach(quint32 previewID)
{
    m_attached.remove(previewID);
    m_pending.remove(previewID);
    if (m_attached.isEmpty())
        stop();
}

qint64 VelmoraHolographicWeavePreviewProcess::processId() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

void VelmoraHolographicWeavePreviewProcess::request(quint32 previewID, quint32 generation, QSize pixelSize,
                                                    qreal devicePixelRatio, bool showsContent)
{
    enqueue(Request{previewID, generation, pixelSize, devicePixelRatio, showsContent, {}});
}

void VelmoraHolographicWeavePreviewProcess::requestEffectStill(quint32 previewID, quint32 generation, QSize pixelSize,
                                                               const QString& effectID)
{
    // The helper would take an id it cannot read for a malformed message and leave.
    if (effectID.isEmpty() || effectID.size() > kMaxEffectIDLength) {
        // Emitted before this call returns, so the caller must have noted its generation before
        // asking.
        if (m_attached.contains(previewID))
            emit failed(previewID, generation);
        return;
    }
    // The ratio and the content flag are fillers; encode() leaves both out of an effect request.
    enqueue(Request{previewID, generation, pixelSize, 1, false, effectID});
}

void VelmoraHolographicWeavePreviewProcess::enqueue(const Request& request)
{
    const quint32 previewID = request.previewID;
    if (!m_attached.contains(previewID))
        return;
    // A newer request of the preview replaces an older one that has not gone out; one that has
    // gone out is answered, and the preview drops the stale picture by its generation.
    m_pending.insert(previewID, {request.generation, encode(request), false, request.effectID});
    // This can block the calling thread, since start() waits up to ten seconds for the process.
    if (!m_socket && !start()) {
        const QString reason = QFileInfo(m_helperPath).isExecutable() ? u"the helper did not start"_qs
                                                                      : u"the helper is missing: "_qs + m_helperPath;
        // Fails every waiting request, not just this one. There is nothing to kill, as start()
        // cleans up after itself.
        fail(reason, false);
        return;
    }
    send();
}

bool VelmoraHolographicWeavePreviewProcess::start()
{
    // An absolute path only: a bare name would be looked up through PATH.
    if (!QFileInfo(m_helperPath).isAbsolute() || !QFileInfo(m_helperPath).isExecutable())
        return false;
    int fds[2];
    // Close-on-exec keeps both ends out of any other child the program starts; the modifier below
    // lifts it for the helper's end alone.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const int childEnd = fds[1];
    // The process and the socket stay in locals until both work, so a failed start leaves the
    // members as they were.
    auto* process = new QProcess(this);
    process->setProgram(m_helperPath);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The helper draws with the scene graph this program draws with, so that its picture is the
    // one the in-process view would show.
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software
        || QQuickWindow::sceneGraphBackend() == u"software"_qs)
        environment.insert(u"QT_QUICK_BACKEND"_qs, u"software"_qs);
    process->setProcessEnvironment(environment);
    // In the child, between fork and exec: the socket goes to its fixed place and every other
    // descriptor above the standard ones closes at exec.
    process->setChildProcessModifier([childEnd] {
        // dup2() onto the same descriptor does nothing and would leave close-on-exec set, so that
        // case clears the flag by hand. With childEnd 12, dup2() makes 3 a copy without the flag,
        // and 12 itself closes at exec.
        if (childEnd == kHelperSocket)
            fcntl(kHelperSocket, F_SETFD, 0);
        else
            dup2(childEnd, kHelperSocket);
        // Marks the descriptors from 4 up instead of closing them now, because QProcess still
        // needs its own pipe to report an exec that fails.
        close_range(kHelperSocket + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    });
    // The child has its own copy of childEnd after the fork, so the parent closes its copy; while
    // the parent held it, the helper's exit would not show as the end of the stream.
    process->start();
    ::close(childEnd);
    if (!process->waitForStarted(10000)) {
        qCWarning(previewLogCategory()).noquote() << "Holographic Weave preview: the helper did not start:" << process->errorString();
        ::close(fds[0]);
        process->kill();
        process->deleteLater();
        return false;
    }
    auto* socket = new QLocalSocket(this);
    // The descriptor belongs to the socket once this succeeds; until then it has to be closed by
    // hand.
    if (!socket->setSocketDescriptor(fds[0])) {
        ::close(fds[0]);
        process->kill();
        process->deleteLater();
        socket->deleteLater();
        return false;
    }
    m_process = process;
    m_socket = socket;
    // A new reader for each helper, so that half a message from the last one is not put in front
    // of this one's bytes.
    m_reader = std::make_unique<MessageReader>();
    connect(socket, &QLocalSocket::readyRead, this, &VelmoraHolographicWeavePreviewProcess::readReplies);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        // Ignores a socket that has since been replaced or let go.
        if (socket == m_socket)
            fail(u"the helper closed its socket"_qs, true);
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        // fail() and stop() clear m_process, so the exit of a helper already let go does not fail
        // requests meant for its successor.
        if (process == m_process && !m_pending.isEmpty())
            fail(status == QProcess::CrashExit ? u"the helper crashed"_qs
                                               : u"the helper ended with code %1"_qs.arg(code),
                 false);
        // Frees the process whether or not it is still the current one; fail() and stop() only
        // drop their pointer to it.
        process->deleteLater();
    });
    log(previewLogCategory(), LogLevel::Info, {{"event", "holographic_weave.preview_helper_started"}, {"pid", QString::number(process->processId())}});
    return true;
}

void VelmoraHolographicWeavePreviewProcess::send()
{
    if (!m_socket)
        return;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->sent)
            continue;
        m_socket->write(it->message);
        // The entry stays in m_pending until its answer comes; only the encoded bytes are given
        // up, as they are not sent twice.
        it->sent = true;
        it->message.clear();
    }
    restartTimer();
}

void VelmoraHolographicWeavePreviewProcess::restartTimer()
{
    // The limit is shared and starts over on each send and each accepted answer: with three
    // requests waiting and the default 60000 ms, one answer gives the other two a further minute.
    if (m_pending.isEmpty())
        m_timer->stop();
    else
        m_timer->start(m_timeoutMs);
}

void VelmoraHolographicWeavePreviewProcess::readReplies()
{
    if (!m_socket || !m_reader)
        return;
    if (!m_reader->append(m_socket->readAll())) {
        fail(u"the helper sent a malformed message"_qs, true);
        return;
    }
    // One read may bring several messages or only part of one; the rest stays in the reader until
    // more arrives.
    while (auto payload = m_reader->next()) {
        const auto reply = decodeReply(*payload);
        if (!reply) {
            fail(u"the helper sent a malformed message"_qs, true);
            return;
        }
        const auto it = m_pending.find(reply->previewID);
        // Another generation than the one waiting: an answer to a request since replaced.
        if (it == m_pending.end() || it->generation != reply->generation)
            continue;
        const QString effectID = it->effectID;
        // Erased before the signal goes out, so that a slot which asks again at once adds a new
        // entry that is not removed here.
        m_pending.erase(it);
        restartTimer();
        if (reply->image.isNull()) {
            if (effectID.isEmpty())
                qCWarning(previewLogCategory()).noquote() << "Holographic Weave preview: the helper could not draw the page";
            else
                qCWarning(previewLogCategory()).noquote() << "Theme preview: the helper could not draw the effect" << effectID;
            emit failed(reply->previewID, reply->generation);
        } else {
            emit frameArrived(reply->previewID, reply->generation, reply->image);
        }
        // A slot may have detached the last preview or run into a failure, and closeConnection()
        // then resets the reader that the loop condition uses.
        if (!m_socket)
            return;
    }
}

// Lets go of the helper's socket and what was read from it; the helper reads the end of its input
// and leaves.
void VelmoraHolographicWeavePreviewProcess::closeConnection()
{
    m_timer->stop();
    if (m_socket) {
        // Disconnected before abort(), whose disconnected signal would otherwise enter fail()
        // again. The socket is deleted later because this can run inside its own readyRead.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = nullptr;
    m_reader.reset();
}

void VelmoraHolographicWeavePreviewProcess::fail(const QString& reason, bool kill)
{
    if (!m_pending.isEmpty())
        qCWarning(previewLogCategory()).noquote() << "Holographic Weave preview:" << reason;
    // Taken out before any signal is sent: a slot that asks again fills the new m_pending and may
    // start a new helper, while the loop below walks its own copy.
    const auto pending = std::exchange(m_pending, {});
    closeConnection();
    if (m_process && kill && m_process->state() != QProcess::NotRunning)
        m_process->kill();
    m_process = nullptr;
    for (auto it = pending.begin(); it != pending.end(); ++it)
        emit failed(it.key(), it->generation);
}

void VelmoraHolographicWeavePreviewProcess::stop()
{
    m_pending.clear();
    closeConnection();
    if (QProcess* process = m_process) {
        m_process = nullptr;
        // A helper that does not leave on its own is ended.
        QTimer::singleShot(10000, process, [process] {
            // The process is the timer's context, so this does not run if the helper has left
            // earlier and the finished handler has deleted the object.
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
    }
}

} // namespace velmora

#include "moc_velmora_holographic_weave_preview_process.cpp"
