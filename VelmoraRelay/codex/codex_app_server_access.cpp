/*
 * Manages one token file per port in a private runtime folder, and finds and stops processes by
 * their exact command line. Writing a token secures the folder, draws random bytes, removes the
 * old file and creates a new one exclusively; reading checks folder and file again before
 * accepting the content. processesWithArguments() scans /proc, and stopProcesses() takes process
 * ids such as it returns. The class keeps no state in memory: the file system and the process
 * table are what its methods share.
 */
#include "VelmoraRelay/codex/codex_app_server_access.h"

#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/crypto.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr char kFolderName[] = "velmora-app-server";
// writeFreshToken() stores these as hex, so the file holds 64 characters, well below the 4096
// bytes that readToken() accepts.
constexpr qsizetype kTokenBytes = 32;
constexpr qsizetype kTokenFileLimit = 4096;

PlatformError accessError(const QString& what, int code)
{
    return PlatformError{QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))), code};
}

QString runtimeDirectory()
{
    // $XDG_RUNTIME_DIR when it is a private folder of ours, else Qt's per-user fallback.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString folderPath()
{
    const QString runtime = runtimeDirectory();
    // An empty result means there is no runtime directory, and callers test for it. Without this
    // case the path would become a folder directly under the root.
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + QLatin1String(kFolderName);
}

// A folder (not a link) of our user that only we can enter.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    // lstat() does not follow a link, so a link to a folder fails S_ISDIR. The mask 077 picks out
    // the group and other bits: 0700 gives 0 and passes, 0750 gives 050 and fails.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

// The process's real user and parent, from /proc/<pid>/status.
struct ProcessStatus {
    uid_t uid = uid_t(-1);
    pid_t parent = -1;
};

std::optional<ProcessStatus> processStatus(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ProcessStatus status;
    bool haveUid = false;
    bool haveParent = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
            // The line lists the real, effective, saved and file system user ids, separated by
            // tabs. simplified() turns the tabs into single spaces, so
            // "Uid:\t1000\t1001\t1001\t1001" gives 1000, the real one.
            const QByteArrayList fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            status.uid = uid_t(fields.value(0).toULong(&ok));
            haveUid = ok;
        } else if (line.startsWith("PPid:")) {
            bool ok = false;
            status.parent = pid_t(line.mid(5).trimmed().toInt(&ok));
            haveParent = ok;
        }
    }
    // Both fields must have parsed. The defaults of ProcessStatus therefore never reach a caller
    // as if they were real ids.
    if (!haveUid || !haveParent)
        return std::nullopt;
    return status;
}

#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

// Sends the signal through the process descriptor when there is one, so that a process id that was
// reused meanwhile is never signalled.
void sendSignal(pid_t pid, int pidfd, int signal)
{
    // A failed send through a descriptor does not fall back to kill(), because the test below
    // requires that there is no descriptor.
    if (pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0)
        return;
    // kill() takes 0 and negative ids as process groups or as everything it may signal, so ids up
    // to 1 are kept out, and so is this process itself.
    if (pidfd < 0 && pid > 1 && pid != ::getpid())
        ::kill(pid, signal);
}

// Waits up to `timeout` until every process has ended.
bool waitForEnd(const QList<pid_t>& pids, const QList<int>& pidfds, std::chrono::milliseconds timeout)
{
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool allEnded = true;
        // Both lists are read by the same index and must have equal length. The scan stops at the
        // first process still running, since one is enough to keep waiting.
        for (qsizetype i = 0; i < pids.size() && allEnded; ++i) {
            if (pidfds[i] >= 0) {
                // A process descriptor becomes readable when its process ends. The timeout of 0
                // makes this a check that does not block.
                pollfd descriptor{pidfds[i], POLLIN, 0};
                allEnded = ::poll(&descriptor, 1, 0) > 0 || processHasEnded(pids[i]);
            } else {
                allEnded = processHasEnded(pids[i]);
            }
        }
        if (allEnded)
            return true;
        // Tested after the check, so a timeout of zero still looks at the processes once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(10'000);
    }
}

} // namespace

Expected<QString> CodexAppServerAccess::ensureTokenFolder()
{
    const QString folder = folderPath();
    if (folder.isEmpty())
        return unexpected(accessError(QStringLiteral("No runtime directory"), ENOENT));
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is accepted here, whatever it is, because the checks below decide whether
    // it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return unexpected(accessError(QStringLiteral("Cannot make %1").arg(folder), errno));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return unexpected(accessError(QStringLiteral("Cannot look at %1").arg(folder), errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return unexpected(accessError(QStringLiteral("%1 is not a folder of ours").arg(folder), EPERM));
    // A folder of ours with wider access is tightened, not refused: 0755 & 077 is 055, so it is
    // set to 0700. This comes after the type and owner checks, so a folder of another user ends in
    // an error first.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return unexpected(accessError(QStringLiteral("Cannot make %1 private").arg(folder), errno));
    return folder;
}

QString CodexAppServerAccess::tokenFilePath(int port)
{
    // With an empty folder path this would name a file in the root, so the methods here that
    // write, read or remove the file test the folder first.
    return folderPath() + QStringLiteral("/app-server-%1.token").arg(port);
}

Expected<QByteArray> CodexAppServerAccess::writeFreshToken(int port)
{
    const Expected<QString> folder = ensureTokenFolder();
    if (!folder)
        return unexpected(folder.error());
    const std::optional<QByteArray> random = trySecureRandomBytes(kTokenBytes);
    if (!random)
        return unexpected(accessError(QStringLiteral("No random token"), EIO));
    // Hex keeps the token to plain letters and digits, so it fits in a request header and is
    // unchanged by the trimming in readToken().
    const QByteArray token = random->toHex();
    const QByteArray path = QFile::encodeName(tokenFilePath(port));
    // A new file every time: whatever was there (a file, a link) is replaced, never written through.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return unexpected(accessError(QStringLiteral("Cannot replace the token file"), errno));
    // O_EXCL makes the call fail if something has appeared at the path since the unlink. The mode
    // is given at creation, so there is no moment at which the file has wider access.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return unexpected(accessError(QStringLiteral("Cannot write the token file"), errno));
    qsizetype written = 0;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped, and an
    // interrupted call is repeated.
    while (written < token.size()) {
        const ssize_t n = ::write(fd, token.constData() + written, size_t(token.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The code is saved before close() and unlink() can change errno. A write of 0 bytes
            // sets no errno, so EIO is reported for it. The partial file is removed so that no
            // reader takes it for a token.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.constData());
            return unexpected(accessError(QStringLiteral("Cannot write the token file"), code));
        }
        written += n;
    }
    ::close(fd);
    return token;
}

std::optional<QByteArray> CodexAppServerAccess::readToken(int port)
{
    const QString folder = folderPath();
    if (folder.isEmpty() || !isPrivateFolder(QFile::encodeName(folder)))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(tokenFilePath(port));
    // O_NONBLOCK keeps the open from hanging if the path is a pipe without a writer; S_ISREG below
    // then rejects it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray token;
    // The checks use the open descriptor and not the path, so they describe the very file that is
    // read. The size limit also bounds the buffer allocated next.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0
        && st.st_size > 0 && st.st_size <= kTokenFileLimit) {
        token.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < token.size()) {
            const ssize_t n = ::read(fd, token.data() + got, size_t(token.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // The file may have become shorter since fstat(), so only the bytes actually read are
        // kept.
        token.truncate(got);
    }
    ::close(fd);
    token = token.trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

void CodexAppServerAccess::removeToken(int port)
{
    const QString folder = folderPath();
    if (!folder.isEmpty() && isPrivateFolder(QFile::encodeName(folder)))
        ::unlink(QFile::encodeName(tokenFilePath(port)).constData());
}

QStringList CodexAppServerAccess::launchArguments(int port, const QString& tokenFile)
{
    // The list is also what identifies a server from an earlier run. Changing an argument or the
    // order means that servers started with the previous list no longer match.
    return {QStringLiteral("app-server"),  QStringLiteral("--listen"),      QStringLiteral("ws://127.0.0.1:%1").arg(port),
            QStringLiteral("--ws-auth"),   QStringLiteral("capability-token"), QStringLiteral("--ws-token-file"),
            tokenFile};
}

QList<pid_t> CodexAppServerAccess::processesWithArguments(const QStringList& arguments)
{
    QByteArrayList wanted;
    for (const QString& argument : arguments)
        wanted.append(QFile::encodeName(argument));
    const uid_t self = ::getuid();
    const pid_t us = ::getpid();
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || pid <= 1 || pid == us)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The words in cmdline each end with a zero byte, so "codex\0app-server\0" splits into
        // "codex", "app-server" and an empty entry. One trailing entry is removed, which leaves a
        // genuine empty last argument in place.
        QByteArrayList words = cmdline.readAll().split('\0');
        if (!words.isEmpty() && words.last().isEmpty())
            words.removeLast();
        // The extra word is the program name, which is not compared, so the executable may lie at
        // any path.
        if (words.size() != wanted.size() + 1 || words.mid(1) != wanted)
            continue;
        const std::optional<ProcessStatus> status = processStatus(pid);
        if (!status || status->uid != self || status->parent == us)
            continue;
        found.append(pid);
    }
    return found;
}

bool CodexAppServerAccess::stopProcesses(const QList<pid_t>& processes, std::chrono::milliseconds grace)
{
    if (processes.isEmpty())
        return true;
    QList<pid_t> running;
    QList<int> pidfds;
    for (pid_t pid : processes) {
        const int fd = openProcessDescriptor(pid);
        // Gone already: its id may name another process by now.
        if (fd < 0 && errno == ESRCH)
            continue;
        running.append(pid);
        pidfds.append(fd);
    }
    for (qsizetype i = 0; i < running.size(); ++i)
        sendSignal(running[i], pidfds[i], SIGTERM);
    bool ended = waitForEnd(running, pidfds, grace);
    // The second wait has the same limit, so a grace of one second allows about two seconds in
    // total before false is returned.
    if (!ended) {
        for (qsizetype i = 0; i < running.size(); ++i)
            sendSignal(running[i], pidfds[i], SIGKILL);
        ended = waitForEnd(running, pidfds, grace);
    }
    for (int fd : pidfds) {
        if (fd >= 0)
            ::close(fd);
    }
    return ended;
}

} // namespace velmora
