#pragma once

// Antigravity's quotas come from the language server its editor runs on this computer: a process
// of the user's own whose command line names the editor's installation and "language_server" and
// carries the csrf token the server wants in every request. The server answers over https on a
// loopback port with a self-signed certificate. The process list and the listening sockets come
// from /proc; only processes and sockets of the current user are trusted.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"
#include "VelmoraRelay/provider_usage/additional_usage_transport.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorofwd.h>

#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace velmora {

class Cancellation;
class Clock;

namespace antigravity_local_server {

// Where the editor's own language server lives inside its installation (the package and the
// archive both keep it there).
inline const QString kDefaultInstallationMarker = QStringLiteral("/resources/app/extensions/antigravity/");
inline const QString kProcessName = QStringLiteral("language_server");
inline const QString kCsrfArgument = QStringLiteral("--csrf_token");
inline const QString kQuotaPath =
    QStringLiteral("/exa.language_server_pb.LanguageServerService/RetrieveUserQuotaSummary");
inline const QString kReadingSource = QStringLiteral("Antigravity local language server");

// One process as /proc shows it.
struct ProcessEntry {
    std::int64_t pid = 0;
    uid_t uid = 0;
    // The command line's arguments, the program first.
    QStringList arguments;
};

// One listening TCP socket of /proc/net/tcp or tcp6.
struct ListeningSocket {
    int port = 0;
    std::uint64_t inode = 0;
    uid_t uid = 0;
};

struct Server {
    std::int64_t pid = 0;
    QString csrfToken;

    bool operator==(const Server&) const = default;
};

// The first process of `uid` whose command line (its arguments joined by spaces) contains the
// marker and "language_server", has a positive process id and has, after its first
// "--csrf_token" argument, a value that passes the credential text check. Other processes are
// passed over.
std::optional<Server> findServer(const QList<ProcessEntry>& processes, uid_t uid,
                                 const QString& installationMarker = kDefaultInstallationMarker);

// The listening sockets of one /proc/net/tcp or /proc/net/tcp6 text (state 0A), with their
// local port (1 to 65535), inode and owner; other lines and malformed ones are skipped.
QList<ListeningSocket> listeningSockets(QByteArrayView procNetTcp);

// The ports, distinct and ascending, of the sockets that belong to `uid` and whose inode is one of
// the process's socket descriptors.
QList<int> listeningPorts(const QList<ListeningSocket>& sockets, const QSet<std::uint64_t>& processSocketInodes,
                          uid_t uid);

// The inode of a descriptor link's target "socket:[N]"; none for anything else.
std::optional<std::uint64_t> socketInode(QStringView linkTarget);

// What the search reads; the real one reads /proc.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    virtual QList<ProcessEntry> processes() const = 0;
    // The inodes of the process's socket descriptors (only readable for one's own processes).
    virtual QSet<std::uint64_t> socketInodes(std::int64_t pid) const = 0;
    // The listening sockets of IPv4 and IPv6.
    virtual QList<ListeningSocket> listeningSockets() const = 0;
};

class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(QString root = QStringLiteral("/proc"));
    QList<ProcessEntry> processes() const override;
    QSet<std::uint64_t> socketInodes(std::int64_t pid) const override;
    QList<ListeningSocket> listeningSockets() const override;

private:
    QString m_root;
};

struct Options {
    // Settings of the requests (TLS, scheduler, clock, cancellation).
    additional_usage_transport::Options transport;
    QString installationMarker = kDefaultInstallationMarker;
    // Whose processes count; none means the user running this process.
    std::optional<uid_t> uid;
    // Null means /proc.
    std::shared_ptr<const ProcessTable> processTable;
    // Null means the system clock.
    const Clock* clock = nullptr;
};

// The request of one port: a POST of {"forceRefresh":true} to the quota summary with the csrf token.
QNetworkRequest quotaRequest(int port, const QString& csrfToken);
inline constexpr char kQuotaRequestBody[] = "{\"forceRefresh\":true}";

// Finds the server and its ports (off the calling thread), then asks the ports one after the other
// in ascending order for the quota summary; the first answer that maps to windows is the reading.
// No server, no port or no port that answers usably is unavailable; a cancellation (before the
// search, between ports, during a request) is a cancelled failure.
QCoro::Task<Expected<AdditionalUsageReading, AdditionalUsageFailure>> fetch(Options options = {});

} // namespace antigravity_local_server

} // namespace velmora
