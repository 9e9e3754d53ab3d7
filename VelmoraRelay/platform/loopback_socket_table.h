#pragma once

// The kernel's tables of the TCP sockets of this process's network namespace (/proc/net/tcp and
// /proc/net/tcp6), each row with the user that created the socket. Loopback peers are told apart
// by them: the owner of a listener we are about to talk to, and the owner of the process at the
// other end of a connection one of our listeners accepted.

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace velmora {

class LoopbackSocketTable {
public:
    // An address and port; IPv4 addresses in their IPv4-mapped IPv6 form (::ffff:a.b.c.d), so that
    // both tables compare alike.
    struct Endpoint {
        std::array<quint8, 16> address{};
        quint16 port = 0;
        bool operator==(const Endpoint&) const = default;
    };

    struct Row {
        Endpoint local;
        Endpoint remote;
        // The kernel's TCP state number ("0A" listening, "06" time-wait, ...).
        int state = 0;
        uid_t uid = 0;
        // 0 once no process holds the socket any more (closed and lingering, time-wait rows
        // too); its uid then no longer tells who owned it.
        quint64 inode = 0;
    };

    static constexpr int kListenState = 0x0A;

    // Both tables as they are now; none when the IPv4 table cannot be read (a kernel without IPv6
    // has no tcp6 table, which then counts as empty).
    static std::optional<LoopbackSocketTable> read();
    // The rows of the two tables' texts (header line first, as the kernel prints them). Rows that
    // do not parse are left out.
    static LoopbackSocketTable parse(QByteArrayView ipv4Table, QByteArrayView ipv6Table);

    static Endpoint ipv4Endpoint(quint32 hostOrderAddress, quint16 port);
    // The local or remote end of a socket descriptor, none when it has no IP address.
    static std::optional<Endpoint> localEndpoint(int fd);
    static std::optional<Endpoint> remoteEndpoint(int fd);

    const std::vector<Row>& rows() const { return m_rows; }

    // The row of the socket whose own end is `local` and whose other end is `remote`, if any
    // (listening rows never match); one that a process holds comes before a closed one.
    const Row* find(const Endpoint& local, const Endpoint& remote) const;

private:
    std::vector<Row> m_rows;
};

// Looks up sockets of those tables by their two ends, asking the kernel's socket diagnostics
// (netlink) for those sockets alone: reading the tables walks every socket of the namespace, which
// costs milliseconds on a busy machine, for each connection of a listener that checks its peers.
class LoopbackSocketQuery {
public:
    LoopbackSocketQuery() = default;
    ~LoopbackSocketQuery();
    LoopbackSocketQuery(const LoopbackSocketQuery&) = delete;
    LoopbackSocketQuery& operator=(const LoopbackSocketQuery&) = delete;

    struct Answer {
        // False when the kernel could not be asked (no socket diagnostics) or its answer did not
        // read; the tables are then the only source.
        bool answered = false;
        // The socket whose own end is `local` and whose other end is `remote`; none when the kernel
        // knows no such socket or only a listening one.
        std::optional<LoopbackSocketTable::Row> row;
    };

    Answer find(const LoopbackSocketTable::Endpoint& local, const LoopbackSocketTable::Endpoint& remote);

    // The two ends of one socket to look up.
    struct Ends {
        LoopbackSocketTable::Endpoint local;
        LoopbackSocketTable::Endpoint remote;
    };
    // At most this many sockets are asked about in one message to the kernel.
    static constexpr std::size_t kMaxBatch = 16;
    // The same for several sockets at once, answers in their order: one message to the kernel for
    // every kMaxBatch of them and one read of its answers.
    std::vector<Answer> find(const std::vector<Ends>& sockets);

    // This process's effective user, read at the first need and kept (a listener asks for every
    // connection it accepts).
    uid_t effectiveUser();

private:
    std::optional<uid_t> m_effectiveUser;
    int m_fd = -1;
    bool m_unavailable = false;
    quint32 m_sequence = 0;
};

// Tells, for the connections a loopback listener accepts, whether the process at the other end
// runs as this process's effective user. The other end of a connection over loopback is a socket
// in the same tables: its own end is our connection's remote end, its other end our local one.
// Each connection's peer is looked up by its two ends (LoopbackSocketQuery; the peers of a batch
// together); when that gives no socket held by a process, the tables are read. One check serves one batch of accepted connections: the
// tables are read at its first need and again only when a connection is not in them yet; the
// answers of one check are never kept for later connections (a port may be reused by anybody).
class LoopbackPeerCheck {
public:
    enum class Peer {
        // The other end belongs to this process's effective user.
        currentUser,
        // It belongs to another user.
        otherUser,
        // It has closed already (its owner can no longer be told), or the connection has ended.
        gone,
        // The tables cannot be read.
        unknown,
    };

    LoopbackPeerCheck() = default;
    // Asks through `query`, which a listener keeps for all its batches (it holds no answers).
    explicit LoopbackPeerCheck(LoopbackSocketQuery& query) : m_query(&query) { }
    LoopbackPeerCheck(const LoopbackPeerCheck&) = delete;
    LoopbackPeerCheck& operator=(const LoopbackPeerCheck&) = delete;

    Peer peerOf(int connectedFd);
    // The same for a connection whose two ends are known already (a listener's own address and
    // the peer's address accept() gave), without asking the socket for them.
    Peer peerOf(const LoopbackSocketTable::Endpoint& ours, const LoopbackSocketTable::Endpoint& theirs);
    // The same for several connections of one listener (`ours` is its address), answers in the
    // order of `theirs`: their peers are asked about together.
    std::vector<Peer> peersOf(const LoopbackSocketTable::Endpoint& ours,
                              const std::vector<LoopbackSocketTable::Endpoint>& theirs);

private:
    Peer settle(const LoopbackSocketQuery::Answer& answer, const LoopbackSocketTable::Endpoint& ours,
                const LoopbackSocketTable::Endpoint& theirs);

    LoopbackSocketQuery m_ownQuery;
    LoopbackSocketQuery* m_query = &m_ownQuery;
    std::optional<LoopbackSocketTable> m_table;
    bool m_unreadable = false;
};

} // namespace velmora
