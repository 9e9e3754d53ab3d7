#include "VelmoraRelay/provider_usage/antigravity_local_server.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/provider_usage/additional_usage_background.h"
#include "VelmoraRelay/provider_usage/additional_usage_credential_reader.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>

#include <QCoroTask>

#include <algorithm>
#include <charconv>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::antigravity_local_server {

namespace {

AdditionalUsageFailure unavailable() { return AdditionalUsageFailure(AdditionalUsageError::unavailable()); }

AdditionalUsageFailure cancelled()
{
    return AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::cancelled,
                                         QStringLiteral("The Antigravity reading was cancelled"));
}

bool isCancelled(const Options& options)
{
    return options.transport.cancellation && options.transport.cancellation->isCancelled();
}

// Whole-text unsigned number in the given base.
template <class T>
std::optional<T> parseNumber(std::string_view text, int base = 10)
{
    if (text.empty())
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A small file of /proc read whole (its size is not known before it is read).
QByteArray readProcFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

// The search of the server and its ports, off the asking thread.
struct Found {
    Server server;
    QList<int> ports;
};

std::optional<Found> search(const ProcessTable& table, uid_t uid, const QString& marker)
{
    const std::optional<Server> server = findServer(table.processes(), uid, marker);
    if (!server)
        return std::nullopt;
    const QList<int> ports = listeningPorts(table.listeningSockets(), table.socketInodes(server->pid), uid);
    if (ports.isEmpty())
        return std::nullopt;
    return Found{*server, ports};
}

// The search on a thread of its own: /proc reading touches every process folder. (Not a
// coroutine itself, so that the work owns plain copies of its inputs.)
QFuture<std::optional<Found>> searchInBackground(std::shared_ptr<const ProcessTable> table, uid_t uid,
                                                     const QString& marker)
{
    return additional_usage_background::run<std::optional<Found>>(
        [table = std::move(table), uid, marker] { return search(*table, uid, marker); });
}

} // namespace

std::optional<Server> findServer(const QList<ProcessEntry>& processes, uid_t uid, const QString& installationMarker)
{
    for (const ProcessEntry& process : processes) {
        if (process.uid != uid || process.pid <= 0)
            continue;
        const QString commandLine = process.arguments.join(QLatin1Char(' '));
        if (!commandLine.contains(installationMarker) || !commandLine.contains(kProcessName))
            continue;
        const qsizetype flag = process.arguments.indexOf(kCsrfArgument);
        if (flag < 0 || flag + 1 >= process.arguments.size())
            continue;
        const std::optional<QString> token = additional_usage_credential::tokenText(process.arguments[flag + 1]);
        if (!token)
            continue;
        return Server{process.pid, *token};
    }
    return std::nullopt;
}

QList<ListeningSocket> listeningSockets(QByteArrayView procNetTcp)
{
    QList<ListeningSocket> sockets;
    const QList<QByteArray> lines = procNetTcp.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the heading
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A")
            continue;
        const QByteArray& local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        if (colon < 0)
            continue;
        const QByteArray portHex = local.mid(colon + 1);
        const auto port = parseNumber<unsigned>(std::string_view(portHex.constData(), std::size_t(portHex.size())), 16);
        const auto socketUid = parseNumber<uid_t>(std::string_view(fields[7].constData(), std::size_t(fields[7].size())));
        const auto inode =
            parseNumber<std::uint64_t>(std::string_view(fields[9].constData(), std::size_t(fields[9].size())));
        if (!port || *port < 1 || *port > 65535 || !socketUid || !inode || *inode == 0)
            continue;
        sockets.append(ListeningSocket{int(*port), *inode, *socketUid});
    }
    return sockets;
}

QList<int> listeningPorts(const QList<ListeningSocket>& sockets, const QSet<std::uint64_t>& processSocketInodes,
                          uid_t uid)
{
    QList<int> ports;
    for (const ListeningSocket& socket : sockets) {
        if (socket.uid == uid && processSocketInodes.contains(socket.inode))
            ports.append(socket.port);
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

std::optional<std::uint64_t> socketInode(QStringView linkTarget)
{
    if (!linkTarget.startsWith(u"socket:[") || !linkTarget.endsWith(u']'))
        return std::nullopt;
    const QByteArray digits = linkTarget.mid(8, linkTarget.size() - 9).toLatin1();
    return parseNumber<std::uint64_t>(std::string_view(digits.constData(), std::size_t(digits.size())));
}

ProcProcessTable::ProcProcessTable(QString root)
    : m_root(std::move(root))
{
}

QList<ProcessEntry> ProcProcessTable::processes() const
{
    QList<ProcessEntry> out;
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<std::int64_t> pids;
    for (const QString& name : names) {
        const QByteArray latin = name.toLatin1();
        if (const auto pid = parseNumber<std::int64_t>(std::string_view(latin.constData(), std::size_t(latin.size()))))
            pids.append(*pid);
    }
    std::sort(pids.begin(), pids.end());
    for (const std::int64_t pid : std::as_const(pids)) {
        const QString folder = m_root + QLatin1Char('/') + QString::number(pid);
        struct stat info {};
        // The owner of the process folder is the process's effective user.
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
            continue;
        const QByteArray commandLine = readProcFile(folder + QStringLiteral("/cmdline"), 1024 * 1024);
        if (commandLine.isEmpty())
            continue; // a kernel thread, or a process that has just gone
        QStringList arguments;
        for (const QByteArray& argument : commandLine.split('\0')) {
            if (!argument.isEmpty())
                arguments.append(QString::fromUtf8(argument));
        }
        out.append(ProcessEntry{pid, info.st_uid, arguments});
    }
    return out;
}

QSet<std::uint64_t> ProcProcessTable::socketInodes(std::int64_t pid) const
{
    QSet<std::uint64_t> inodes;
    const QString folder = m_root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/fd");
    const QStringList descriptors = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& descriptor : descriptors) {
        const QString target = QFileInfo(folder + QLatin1Char('/') + descriptor).symLinkTarget();
        // symLinkTarget() makes the link absolute; the socket name is its last part.
        if (const auto inode = socketInode(QStringView(target).mid(target.lastIndexOf(QLatin1Char('/')) + 1)))
            inodes.insert(*inode);
    }
    return inodes;
}

QList<ListeningSocket> ProcProcessTable::listeningSockets() const
{
    QList<ListeningSocket> sockets;
    for (const char* name : {"/net/tcp", "/net/tcp6"})
        sockets += antigravity_local_server::listeningSockets(readProcFile(m_root + QLatin1String(name), 64 * 1024 * 1024));
    return sockets;
}

QNetworkRequest quotaRequest(int port, const QString& csrfToken)
{
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(kQuotaPath)));
    request.setRawHeader("x-codeium-csrf-token", csrfToken.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(60'000); // the transport replaces it with its own
    return request;
}

QCoro::Task<Expected<AdditionalUsageReading, AdditionalUsageFailure>> fetch(Options options)
{
    if (isCancelled(options))
        co_return unexpected(cancelled());

    std::shared_ptr<const ProcessTable> table = options.processTable;
    if (!table)
        table = std::make_shared<ProcProcessTable>();
    const uid_t uid = options.uid.value_or(::geteuid());

    const std::optional<Found> found = co_await searchInBackground(table, uid, options.installationMarker);
    if (isCancelled(options))
        co_return unexpected(cancelled());
    if (!found)
        co_return unexpected(unavailable());

    const Clock& clock = options.clock ? *options.clock : SystemClock::shared();
    for (const int port : found->ports) {
        if (isCancelled(options))
            co_return unexpected(cancelled());
        const auto answer = co_await additional_usage_transport::post(
            quotaRequest(port, found->server.csrfToken), QByteArray(kQuotaRequestBody), port, options.transport);
        if (!answer) {
            if (answer.error().origin == AdditionalUsageFailure::Origin::cancelled)
                co_return unexpected(answer.error());
            continue; // refused, failed or rate limited: the next port may be the right one
        }
        if (isCancelled(options))
            co_return unexpected(cancelled());
        auto windows = additional_usage_reading::windows(answer->body, AdditionalUsageProvider::antigravity);
        if (!windows)
            continue;
        co_return AdditionalUsageReading{std::move(*windows), clock.nowSecondsSinceEpoch(), kReadingSource};
    }
    co_return unexpected(unavailable());
}

} // namespace velmora::antigravity_local_server
