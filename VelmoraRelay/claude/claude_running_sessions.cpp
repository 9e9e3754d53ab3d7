#include "VelmoraRelay/claude/claude_running_sessions.h"

#include "VelmoraRelay/claude/claude_session_text.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json/value.hpp>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

enum class ReadOutcome { read, missing, failed };

// A regular file (not followed through a link, never a FIFO or device) of at most `limit` bytes.
ReadOutcome readSmallFile(const QByteArray& path, qint64 limit, QByteArray& out)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
    struct stat st {};
    ReadOutcome outcome = ReadOutcome::failed;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.clear();
        char buffer[8192];
        outcome = ReadOutcome::read;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || out.size() + n > limit) {
                outcome = ReadOutcome::failed;
                break;
            }
            if (n == 0)
                break;
            out.append(buffer, n);
        }
    }
    ::close(fd);
    return outcome;
}

// The identifier of a number or a text of digits.
std::optional<QByteArray> digitsOf(const boost::json::value* value)
{
    if (!value)
        return std::nullopt;
    if (const auto* number = value->if_int64(); number && *number >= 0)
        return QByteArray::number(qint64(*number));
    if (const auto* number = value->if_uint64())
        return QByteArray::number(quint64(*number));
    if (const auto* text = value->if_string()) {
        const QByteArray digits(text->data(), qsizetype(text->size()));
        if (!digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return digits;
    }
    return std::nullopt;
}

enum class Liveness { alive, gone, unknown };

// Whether process `pid` runs, started at `startTime` (clock ticks after boot, as the process table
// gives them) when that is known: a process that exited (a zombie too) or a later one under the
// same identifier is gone.
Liveness processLiveness(const QByteArray& procRoot, const QByteArray& pid, const std::optional<QByteArray>& startTime)
{
    QByteArray stat;
    switch (readSmallFile(procRoot + '/' + pid + "/stat", 4096, stat)) {
    case ReadOutcome::missing: return Liveness::gone;
    case ReadOutcome::failed: return Liveness::unknown;
    case ReadOutcome::read: break;
    }
    // "pid (name) state ppid ...": the name may hold anything, so the fields start after its last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return Liveness::unknown;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.isEmpty() || fields[0].isEmpty())
        return Liveness::unknown;
    const char state = fields[0][0];
    if (state == 'Z' || state == 'X' || state == 'x')
        return Liveness::gone;
    // The start time is the process table's 22nd field, the 20th after the state.
    if (startTime && fields.size() > 19 && fields[19] != *startTime)
        return Liveness::gone;
    return Liveness::alive;
}

// This program's process-identifier domain as Claude Code names it: "linux:", the machine
// identifier, ":" and the process-identifier namespace.
QString ownProcessDomain(const QByteArray& procRoot)
{
    QByteArray machine;
    if (readSmallFile("/etc/machine-id", 4096, machine) != ReadOutcome::read)
        return {};
    char link[PATH_MAX];
    const ssize_t n = ::readlink((procRoot + "/self/ns/pid").constData(), link, sizeof link - 1);
    if (n <= 0)
        return {};
    return QStringLiteral("linux:") + QString::fromLatin1(machine.trimmed()) + u':' + QString::fromLatin1(link, qsizetype(n));
}

} // namespace

ClaudeRunningSessions ClaudeRunningSessions::read(const QByteArray& claudeHome, const QByteArray& procRoot)
{
    ClaudeRunningSessions result;
    const QByteArray folder = claudeHome + (claudeHome.endsWith('/') ? "sessions" : "/sessions");
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return result;
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return result;
    QList<QByteArray> names;
    bool overBudget = false;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        if (names.size() == kMaxEntries) {
            overBudget = true;
            break;
        }
        names << QByteArray(entry->d_name);
    }
    ::closedir(directory);
    if (overBudget)
        return result;

    const QString ownDomain = ownProcessDomain(procRoot);
    for (const QByteArray& name : std::as_const(names)) {
        if (!name.endsWith(".json"))
            continue;
        const QByteArray filePID = name.chopped(5);
        if (filePID.isEmpty() || !std::all_of(filePID.begin(), filePID.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        QByteArray bytes;
        const ReadOutcome read = readSmallFile(folder + '/' + name, kMaxRecordBytes, bytes);
        if (read == ReadOutcome::missing)
            continue; // removed by its process as it exited
        std::optional<boost::json::value> parsed;
        if (read == ReadOutcome::read) {
            if (auto value = json::parse(bytes))
                parsed = std::move(*value);
        }
        const boost::json::object* record = parsed ? parsed->if_object() : nullptr;
        std::optional<QString> session;
        if (record) {
            if (const boost::json::value* value = record->if_contains("sessionId"); value && value->is_string())
                session = sanitizedClaudeSessionID(QString::fromUtf8(value->get_string().data(),
                                                                     qsizetype(value->get_string().size())));
        }
        const std::optional<QByteArray> pid = record ? digitsOf(record->if_contains("pid")) : std::nullopt;
        const std::optional<QByteArray> startTime = record ? digitsOf(record->if_contains("procStart")) : std::nullopt;
        QString domain;
        if (record) {
            if (const boost::json::value* value = record->if_contains("pidDomain"); value && value->is_string())
                domain = QString::fromUtf8(value->get_string().data(), qsizetype(value->get_string().size()));
        }
        // A process this program cannot see into may well run.
        const bool foreign = !domain.isEmpty() && domain != ownDomain;
        const Liveness liveness = foreign ? Liveness::unknown : processLiveness(procRoot, pid.value_or(filePID), startTime);
        if (liveness == Liveness::gone) {
            if (session)
                result.m_leftBehind.insert(*session);
            continue;
        }
        // A running (or unknowable) process whose session cannot be told leaves every session open.
        if (!session)
            return result;
        result.m_held.insert(*session);
    }
    result.m_known = true;
    return result;
}

} // namespace velmora
