#include "VelmoraRelay/platform/loopback_listener_owner.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>

#include <optional>
#include <unistd.h>

namespace velmora {

namespace {

constexpr char kListenState[] = "0A";

struct TableScan {
    bool readable = false;
    bool found = false;
    bool foreign = false;
};

// Whether the hexadecimal local address of a table row (as the kernel prints it: 32-bit words in
// host byte order) is one where a connection to 127.0.0.1 arrives.
bool reachesLoopback(const QByteArray& address, bool ipv6)
{
    if (!ipv6)
        return address == "0100007F" || address == "00000000";
    return address == "00000000000000000000000000000000" || address == "0000000000000000FFFF00000100007F";
}

void scanTable(const char* path, bool ipv6, quint16 port, uid_t self, TableScan& scan)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // /proc files report no size, so they are read to their end.
    const QByteArray content = file.readAll();
    scan.readable = true;
    const QByteArrayList lines = content.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayList fields = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 8 || fields.at(3) != kListenState)
            continue;
        const QByteArray& local = fields.at(1);
        const qsizetype colon = local.indexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        const uint localPort = local.mid(colon + 1).toUInt(&ok, 16);
        if (!ok || localPort != port || !reachesLoopback(local.left(colon).toUpper(), ipv6))
            continue;
        const qulonglong uid = fields.at(7).toULongLong(&ok);
        scan.found = true;
        if (!ok || uid != qulonglong(self))
            scan.foreign = true;
    }
}

} // namespace

LoopbackListenerOwnership loopbackListenerOwnership(quint16 port)
{
    const uid_t self = ::geteuid();
    TableScan scan;
    scanTable("/proc/net/tcp", false, port, self, scan);
    const bool ipv4Readable = scan.readable;
    scan.readable = false;
    scanTable("/proc/net/tcp6", true, port, self, scan);
    // A kernel without IPv6 has no tcp6 table; the IPv4 table must be there.
    if (!ipv4Readable)
        return LoopbackListenerOwnership::unknown;
    if (scan.foreign)
        return LoopbackListenerOwnership::otherUser;
    return scan.found ? LoopbackListenerOwnership::currentUser : LoopbackListenerOwnership::none;
}

} // namespace velmora
