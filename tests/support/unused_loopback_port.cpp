#include "support/unused_loopback_port.h"

#include "VelmoraRelay/platform/loopback_socket_table.h"

#include <QDir>

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>

namespace velmora::testing {

namespace {

// The first port of the kernel's ephemeral range (its own default when it cannot be read).
int firstEphemeralPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int first = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt(&ok);
        if (ok && first > 0)
            return first;
    }
    return 32768;
}

bool isFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

} // namespace

quint16 unusedLoopbackPort()
{
    // Chosen at random, so that tests running side by side rarely try the same port; never one this
    // process handed out already (two servers of one test asked for ports one after the other).
    static QMutex mutex;
    static QSet<quint16> handedOut;
    const QMutexLocker lock(&mutex);
    constexpr int kLowest = 10000;
    const int end = firstEphemeralPort();
    if (end - kLowest >= 1000) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(kLowest, end));
            if (!handedOut.contains(port) && isFree(port)) {
                handedOut.insert(port);
                return port;
            }
        }
    }
    // A machine whose ephemeral range leaves no room below it: a port from that range.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool listensHere(quint16 port)
{
    // The inodes of the sockets among this process's descriptors ("socket:[1234]").
    QSet<quint64> ours;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(name));
        const qsizetype open = target.indexOf(QStringLiteral("socket:["));
        if (open >= 0)
            ours.insert(target.mid(open + 8).chopped(1).toULongLong());
    }
    const std::optional<LoopbackSocketTable> table = LoopbackSocketTable::read();
    // Unreadable tables cannot show the listener gone.
    if (!table)
        return true;
    for (const LoopbackSocketTable::Row& row : table->rows()) {
        if (row.state == LoopbackSocketTable::kListenState && row.local.port == port && ours.contains(row.inode))
            return true;
    }
    return false;
}

} // namespace velmora::testing
