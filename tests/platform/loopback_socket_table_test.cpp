#include "VelmoraRelay/platform/loopback_socket_table.h"

#include "support/event_loop_wait.h"
#include "support/foreign_connection_holder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace velmora {
namespace {

using Endpoint = LoopbackSocketTable::Endpoint;
using Peer = LoopbackPeerCheck::Peer;

Endpoint ipv6Endpoint(const char* text, quint16 port)
{
    Endpoint endpoint;
    in6_addr address{};
    EXPECT_EQ(::inet_pton(AF_INET6, text, &address), 1) << text;
    std::memcpy(endpoint.address.data(), &address, 16);
    endpoint.port = port;
    return endpoint;
}

TEST(LoopbackSocketTable, ReadsTheKernelsLayoutOfBothTables)
{
    // As the kernel prints them (a little-endian host): an IPv4 listener, one connection seen from
    // both ends, a time-wait row, and an IPv6 connection over ::1; then rows that do not parse.
    const QByteArray ipv4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:11A0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 41234 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:11A0 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 41240 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:D431 0100007F:11A0 01 00000000:00000000 00:00000000 00000000 65534        0 41239 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 0100007F:D432 0100007F:11A0 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0000000000000000\n"
        "   4: 0100007F:ZZZZ 0100007F:11A0 01 00000000:00000000 00:00000000 00000000  1000        0 41241 1\n"
        "   5: 0100007F:D433 0100007F:11A0 01 00000000:00000000 00:00000000 00000000\n";
    const QByteArray ipv6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:C350 00000000000000000000000001000000:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 52001 1 0000000000000000 20 4 0 10 -1\n"
        "   1: 0000000000000000FFFF00000100007F:C351 0000000000000000FFFF00000100007F:11A0 01 00000000:00000000 00:00000000 00000000   33        0 52002 1 0000000000000000 20 4 0 10 -1\n";
    const LoopbackSocketTable table = LoopbackSocketTable::parse(ipv4, ipv6);
    ASSERT_EQ(table.rows().size(), 6u);

    const Endpoint listener = LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0x11A0);
    struct Case {
        const char* name;
        Endpoint local;
        Endpoint remote;
        bool found;
        uid_t uid;
        quint64 inode;
    };
    const Case cases[] = {
        {"the client's end", LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0xD431), listener, true, 65534, 41239},
        {"the server's end", listener, LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0xD431), true, 1000, 41240},
        {"closed, in time-wait", LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0xD432), listener, true, 0, 0},
        {"a listener is no connection", listener, LoopbackSocketTable::ipv4Endpoint(0, 0), false, 0, 0},
        {"a row without uid and inode", LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0xD433), listener, false, 0, 0},
        {"IPv6 loopback", ipv6Endpoint("::1", 0xC350), ipv6Endpoint("::1", 0x9C40), true, 1000, 52001},
        // An IPv4 peer of an IPv6 socket: the mapped form matches the IPv4 table's.
        {"IPv4-mapped", LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0xC351), listener, true, 33, 52002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopbackSocketTable::Row* row = table.find(c.local, c.remote);
        ASSERT_EQ(row != nullptr, c.found);
        if (!row)
            continue;
        EXPECT_EQ(row->uid, c.uid);
        EXPECT_EQ(row->inode, c.inode);
    }
    EXPECT_EQ(table.rows().front().state, LoopbackSocketTable::kListenState);
    EXPECT_EQ(ipv6Endpoint("::ffff:127.0.0.1", 7), LoopbackSocketTable::ipv4Endpoint(0x7F000001, 7));
}

// A listening socket of ours on `address` (IPv4 or IPv6 text), port chosen by the system.
struct Listener {
    explicit Listener(int family)
    {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto& address = reinterpret_cast<sockaddr_in&>(storage);
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof address;
        } else {
            // Any address, both families: IPv4 peers arrive in their mapped form.
            auto& address = reinterpret_cast<sockaddr_in6&>(storage);
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_any;
            const int off = 0;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            length = sizeof address;
        }
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&storage), length), 0);
        EXPECT_EQ(::listen(fd, 16), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length), 0);
        port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(storage).sin_port)
                                 : ntohs(reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
    }
    ~Listener() { ::close(fd); }

    int acceptOne() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

    int fd = -1;
    quint16 port = 0;
};

int connectTo(const char* address, quint16 port)
{
    const bool ipv6 = std::strchr(address, ':') != nullptr;
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &a.sin6_addr);
        length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        length = sizeof a;
    }
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&storage), length), 0) << address;
    return fd;
}

TEST(LoopbackPeerCheck, TellsOurOwnPeersFromAnotherUsersAndFromClosedOnes)
{
    struct Case {
        const char* name;
        int listenerFamily;
        const char* client;
    };
    const Case cases[] = {
        {"IPv4", AF_INET, "127.0.0.1"},
        {"IPv4 client of a dual-stack listener", AF_INET6, "127.0.0.1"},
        {"IPv6 loopback", AF_INET6, "::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener(c.listenerFamily);
        const int client = connectTo(c.client, listener.port);
        const int accepted = listener.acceptOne();
        ASSERT_GE(accepted, 0);
        LoopbackPeerCheck check;
        EXPECT_EQ(check.peerOf(accepted), Peer::currentUser);
        // Given the two ends, as a listener knows them from its address and accept().
        const auto ours = LoopbackSocketTable::localEndpoint(accepted);
        const auto theirs = LoopbackSocketTable::remoteEndpoint(accepted);
        ASSERT_TRUE(ours && theirs);
        EXPECT_EQ(check.peerOf(*ours, *theirs), Peer::currentUser);
        ::close(accepted);
        ::close(client);
    }

    Listener listener(AF_INET);
    // A peer that closed before its connection was looked at no longer tells its owner; the same
    // check reads the tables again for a connection newer than its first look.
    LoopbackPeerCheck check;
    const int first = connectTo("127.0.0.1", listener.port);
    const int firstAccepted = listener.acceptOne();
    EXPECT_EQ(check.peerOf(firstAccepted), Peer::currentUser);
    const int closing = connectTo("127.0.0.1", listener.port);
    ::close(closing);
    const int closedAccepted = listener.acceptOne();
    EXPECT_EQ(check.peerOf(closedAccepted), Peer::gone);
    const int later = connectTo("127.0.0.1", listener.port);
    const int laterAccepted = listener.acceptOne();
    EXPECT_EQ(check.peerOf(laterAccepted), Peer::currentUser);
    for (int fd : {first, firstAccepted, closedAccepted, later, laterAccepted})
        ::close(fd);

    testing::ForeignConnectionHolder foreign(listener.port, 1);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return foreign.finishedConnecting(); }, std::chrono::seconds(60)));
    if (foreign.couldNotDropPrivileges())
        GTEST_SKIP() << "cannot switch to an unprivileged user for a foreign peer (not running as root?)";
    ASSERT_EQ(foreign.connected(), 1);
    const int foreignAccepted = listener.acceptOne();
    EXPECT_EQ(LoopbackPeerCheck().peerOf(foreignAccepted), Peer::otherUser);
    const auto ours = LoopbackSocketTable::localEndpoint(foreignAccepted);
    const auto theirs = LoopbackSocketTable::remoteEndpoint(foreignAccepted);
    ASSERT_TRUE(ours && theirs);
    EXPECT_EQ(LoopbackPeerCheck().peerOf(*ours, *theirs), Peer::otherUser);

    // Asked about together, among our own and a closed peer, each keeps its answer and its place.
    const int own = connectTo("127.0.0.1", listener.port);
    const int ownAccepted = listener.acceptOne();
    const int gone = connectTo("127.0.0.1", listener.port);
    ::close(gone);
    const int goneAccepted = listener.acceptOne();
    std::vector<Endpoint> peers;
    for (int fd : {ownAccepted, foreignAccepted, goneAccepted, ownAccepted})
        peers.push_back(*LoopbackSocketTable::remoteEndpoint(fd));
    EXPECT_EQ(LoopbackPeerCheck().peersOf(*ours, peers),
              (std::vector<Peer>{Peer::currentUser, Peer::otherUser, Peer::gone, Peer::currentUser}));
    for (int fd : {own, ownAccepted, goneAccepted, foreignAccepted})
        ::close(fd);
}

// The socket looked up on its own is the row the tables hold for it: the peer of each accepted
// connection, in every family; a peer that has closed is no held socket, and a listening socket is
// never the answer.
TEST(LoopbackSocketQuery, FindsThePeersRowOfTheTables)
{
    struct Case {
        const char* name;
        int listenerFamily;
        const char* client;
    };
    const Case cases[] = {
        {"IPv4", AF_INET, "127.0.0.1"},
        {"IPv4 client of a dual-stack listener", AF_INET6, "127.0.0.1"},
        {"IPv6 loopback", AF_INET6, "::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener(c.listenerFamily);
        const int client = connectTo(c.client, listener.port);
        const int accepted = listener.acceptOne();
        ASSERT_GE(accepted, 0);
        const auto ours = LoopbackSocketTable::localEndpoint(accepted);
        const auto theirs = LoopbackSocketTable::remoteEndpoint(accepted);
        ASSERT_TRUE(ours && theirs);
        LoopbackSocketQuery query;
        const LoopbackSocketQuery::Answer answer = query.find(*theirs, *ours);
        ASSERT_TRUE(answer.answered);
        ASSERT_TRUE(answer.row);
        const auto table = LoopbackSocketTable::read();
        ASSERT_TRUE(table);
        const LoopbackSocketTable::Row* row = table->find(*theirs, *ours);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(answer.row->uid, row->uid);
        EXPECT_EQ(answer.row->inode, row->inode);
        EXPECT_NE(answer.row->inode, 0U);
        EXPECT_EQ(answer.row->state, row->state);
        EXPECT_TRUE(answer.row->local == *theirs && answer.row->remote == *ours);
        // Our own end, asked the other way round, is the accepted socket.
        const LoopbackSocketQuery::Answer own = query.find(*ours, *theirs);
        ASSERT_TRUE(own.row);
        EXPECT_EQ(own.row->inode, table->find(*ours, *theirs)->inode);
        EXPECT_NE(own.row->inode, answer.row->inode);

        // The listening socket alone is no answer.
        const auto listening = LoopbackSocketTable::localEndpoint(listener.fd);
        ASSERT_TRUE(listening);
        const LoopbackSocketQuery::Answer none = query.find(*listening, LoopbackSocketTable::Endpoint{});
        EXPECT_TRUE(none.answered);
        EXPECT_FALSE(none.row);

        ::close(client);
        ::close(accepted);
        // Closed on both sides: no socket a process holds is left at the peer's end.
        const LoopbackSocketQuery::Answer closed = query.find(*theirs, *ours);
        EXPECT_TRUE(closed.answered);
        EXPECT_TRUE(!closed.row || closed.row->inode == 0);
    }
}

// Many sockets asked about at once, more than one message holds: every answer is the one the
// socket gets on its own, in the order asked, with sockets that are none (a listening one, a peer
// that has closed) among them.
TEST(LoopbackSocketQuery, AnswersSocketsAskedTogetherInTheirOrder)
{
    Listener listener(AF_INET);
    const auto listening = LoopbackSocketTable::localEndpoint(listener.fd);
    ASSERT_TRUE(listening);
    std::vector<int> descriptors;
    std::vector<LoopbackSocketQuery::Ends> sockets;
    for (std::size_t i = 0; i < LoopbackSocketQuery::kMaxBatch + 5; ++i) {
        const int client = connectTo("127.0.0.1", listener.port);
        const int accepted = listener.acceptOne();
        ASSERT_GE(accepted, 0);
        const auto ours = LoopbackSocketTable::localEndpoint(accepted);
        const auto theirs = LoopbackSocketTable::remoteEndpoint(accepted);
        ASSERT_TRUE(ours && theirs);
        sockets.push_back({*theirs, *ours});
        if (i % 7 == 3) {
            // Closed on both sides before it is asked about.
            ::close(client);
            ::close(accepted);
        } else {
            descriptors.insert(descriptors.end(), {client, accepted});
        }
        if (i == 5)
            sockets.push_back({*listening, Endpoint{}});
    }
    LoopbackSocketQuery query;
    const std::vector<LoopbackSocketQuery::Answer> together = query.find(sockets);
    ASSERT_EQ(together.size(), sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        SCOPED_TRACE(i);
        const LoopbackSocketQuery::Answer alone = query.find(sockets[i].local, sockets[i].remote);
        ASSERT_TRUE(alone.answered);
        EXPECT_TRUE(together[i].answered);
        EXPECT_EQ(together[i].row.has_value() && together[i].row->inode != 0, alone.row.has_value() && alone.row->inode != 0);
        if (together[i].row && alone.row) {
            EXPECT_EQ(together[i].row->inode, alone.row->inode);
            EXPECT_EQ(together[i].row->uid, alone.row->uid);
            EXPECT_TRUE(together[i].row->local == sockets[i].local && together[i].row->remote == sockets[i].remote);
        }
    }
    EXPECT_FALSE(together[6].row) << "the listening socket";
    for (int fd : descriptors)
        ::close(fd);
}

} // namespace
} // namespace velmora
