#include "VelmoraRelay/platform/loopback_socket_table.h"

#include <QByteArray>
#include <QFile>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

std::optional<QByteArray> readTable(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report no size, so they are read to their end.
    return file.readAll();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<quint32> parseHexWord(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | quint32(digit);
    }
    return value;
}

// "0100007F:1A2B" or the IPv6 form with four words: each word is the address's 32 bits as the
// kernel holds them, printed as a number in host byte order; the port is a plain number.
std::optional<LoopbackSocketTable::Endpoint> parseEndpoint(QByteArrayView text, bool ipv6)
{
    const qsizetype colon = text.indexOf(':');
    const qsizetype addressLength = ipv6 ? 32 : 8;
    if (colon != addressLength)
        return std::nullopt;
    const std::optional<quint32> port = parseHexWord(text.sliced(colon + 1));
    if (!port || *port > 0xFFFF || text.size() - colon - 1 != 4)
        return std::nullopt;
    LoopbackSocketTable::Endpoint endpoint;
    endpoint.port = quint16(*port);
    if (!ipv6) {
        const std::optional<quint32> word = parseHexWord(text.first(8));
        if (!word)
            return std::nullopt;
        endpoint.address[10] = 0xFF;
        endpoint.address[11] = 0xFF;
        std::memcpy(endpoint.address.data() + 12, &*word, 4);
        return endpoint;
    }
    for (int i = 0; i < 4; ++i) {
        const std::optional<quint32> word = parseHexWord(text.sliced(i * 8, 8));
        if (!word)
            return std::nullopt;
        std::memcpy(endpoint.address.data() + i * 4, &*word, 4);
    }
    return endpoint;
}

// The fields of one line, split at runs of spaces.
std::vector<QByteArrayView> fieldsOf(QByteArrayView line, std::size_t wanted)
{
    std::vector<QByteArrayView> fields;
    qsizetype i = 0;
    while (i < line.size() && fields.size() < wanted) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > begin)
            fields.push_back(line.sliced(begin, i - begin));
    }
    return fields;
}

void parseInto(QByteArrayView table, bool ipv6, std::vector<LoopbackSocketTable::Row>& rows)
{
    qsizetype start = table.indexOf('\n');
    while (start >= 0 && start < table.size()) {
        qsizetype end = table.sliced(start + 1).indexOf('\n');
        end = end < 0 ? table.size() : start + 1 + end;
        const QByteArrayView line = table.sliced(start + 1, end - start - 1);
        start = end;
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
        const std::vector<QByteArrayView> fields = fieldsOf(line, 10);
        if (fields.size() < 10)
            continue;
        const auto local = parseEndpoint(fields[1], ipv6);
        const auto remote = parseEndpoint(fields[2], ipv6);
        const auto state = parseHexWord(fields[3]);
        bool ok = false;
        const qulonglong uid = QByteArray(fields[7].data(), fields[7].size()).toULongLong(&ok);
        bool inodeOK = false;
        const qulonglong inode = QByteArray(fields[9].data(), fields[9].size()).toULongLong(&inodeOK);
        if (!local || !remote || !state || !ok || !inodeOK || uid != qulonglong(uid_t(uid)))
            continue;
        rows.push_back({*local, *remote, int(*state), uid_t(uid), inode});
    }
}

std::optional<LoopbackSocketTable::Endpoint> endpointOf(const sockaddr_storage& storage)
{
    if (storage.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(storage);
        return LoopbackSocketTable::ipv4Endpoint(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port));
    }
    if (storage.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(storage);
        LoopbackSocketTable::Endpoint endpoint;
        std::memcpy(endpoint.address.data(), &address.sin6_addr, 16);
        endpoint.port = ntohs(address.sin6_port);
        return endpoint;
    }
    return std::nullopt;
}

} // namespace

std::optional<LoopbackSocketTable> LoopbackSocketTable::read()
{
    const std::optional<QByteArray> ipv4 = readTable("/proc/net/tcp");
    if (!ipv4)
        return std::nullopt;
    const std::optional<QByteArray> ipv6 = readTable("/proc/net/tcp6");
    return parse(*ipv4, ipv6 ? QByteArrayView(*ipv6) : QByteArrayView());
}

LoopbackSocketTable LoopbackSocketTable::parse(QByteArrayView ipv4Table, QByteArrayView ipv6Table)
{
    LoopbackSocketTable table;
    parseInto(ipv4Table, false, table.m_rows);
    parseInto(ipv6Table, true, table.m_rows);
    return table;
}

LoopbackSocketTable::Endpoint LoopbackSocketTable::ipv4Endpoint(quint32 hostOrderAddress, quint16 port)
{
    Endpoint endpoint;
    endpoint.address[10] = 0xFF;
    endpoint.address[11] = 0xFF;
    const quint32 network = htonl(hostOrderAddress);
    std::memcpy(endpoint.address.data() + 12, &network, 4);
    endpoint.port = port;
    return endpoint;
}

std::optional<LoopbackSocketTable::Endpoint> LoopbackSocketTable::localEndpoint(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::nullopt;
    return endpointOf(storage);
}

std::optional<LoopbackSocketTable::Endpoint> LoopbackSocketTable::remoteEndpoint(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::nullopt;
    return endpointOf(storage);
}

const LoopbackSocketTable::Row* LoopbackSocketTable::find(const Endpoint& local, const Endpoint& remote) const
{
    const Row* closed = nullptr;
    for (const Row& row : m_rows) {
        if (row.state == kListenState || row.local != local || row.remote != remote)
            continue;
        if (row.inode != 0)
            return &row;
        closed = &row;
    }
    return closed;
}

uid_t LoopbackSocketQuery::effectiveUser()
{
    if (!m_effectiveUser)
        m_effectiveUser = ::geteuid();
    return *m_effectiveUser;
}

LoopbackSocketQuery::~LoopbackSocketQuery()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

LoopbackSocketQuery::Answer LoopbackSocketQuery::find(const LoopbackSocketTable::Endpoint& local,
                                                      const LoopbackSocketTable::Endpoint& remote)
{
    return find(std::vector<Ends>{{local, remote}}).front();
}

namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// The question about the socket whose own end is `local` and whose other end is `remote`.
void fillRequest(DiagRequest& message, quint32 sequence, const LoopbackSocketTable::Endpoint& local,
                 const LoopbackSocketTable::Endpoint& remote)
{
    // IPv4 ends (in their mapped form) are asked of the IPv4 table, others of the IPv6 one.
    static constexpr quint8 kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const bool ipv4 = std::memcmp(local.address.data(), kMappedPrefix, 12) == 0
        && std::memcmp(remote.address.data(), kMappedPrefix, 12) == 0;
    message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // One socket, not a dump of the table.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = ipv4 ? AF_INET : AF_INET6;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(local.port);
    message.request.id.idiag_dport = htons(remote.port);
    const std::size_t addressBytes = ipv4 ? 4 : 16;
    std::memcpy(message.request.id.idiag_src, local.address.data() + (ipv4 ? 12 : 0), addressBytes);
    std::memcpy(message.request.id.idiag_dst, remote.address.data() + (ipv4 ? 12 : 0), addressBytes);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
}

// The kernel's answer in one datagram, or none when it does not read.
std::optional<LoopbackSocketQuery::Answer> answerOf(const nlmsghdr* header, std::size_t length,
                                                    const LoopbackSocketQuery::Ends& ends)
{
    if (!NLMSG_OK(header, length))
        return std::nullopt;
    if (header->nlmsg_type == NLMSG_ERROR) {
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
            return std::nullopt;
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        // No such socket: an answer. Anything else (no diagnostics for the family, ...) is not.
        if (error->error == -ENOENT)
            return LoopbackSocketQuery::Answer{true, std::nullopt};
        return std::nullopt;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->idiag_state == LoopbackSocketTable::kListenState)
        return LoopbackSocketQuery::Answer{true, std::nullopt};
    LoopbackSocketTable::Row row;
    row.local = ends.local;
    row.remote = ends.remote;
    row.state = found->idiag_state;
    row.uid = uid_t(found->idiag_uid);
    row.inode = found->idiag_inode;
    return LoopbackSocketQuery::Answer{true, row};
}

} // namespace

std::vector<LoopbackSocketQuery::Answer> LoopbackSocketQuery::find(const std::vector<Ends>& sockets)
{
    std::vector<Answer> answers(sockets.size());
    if (m_unavailable)
        return answers;
    if (m_fd < 0) {
        m_fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (m_fd < 0) {
            m_unavailable = true;
            return answers;
        }
    }
    for (std::size_t begin = 0; begin < sockets.size(); begin += kMaxBatch) {
        const std::size_t count = std::min(kMaxBatch, sockets.size() - begin);
        // The questions travel in one datagram, numbered on from the last one asked; the kernel
        // answers each in a datagram of its own.
        DiagRequest messages[kMaxBatch];
        const quint32 first = m_sequence + 1;
        for (std::size_t i = 0; i < count; ++i)
            fillRequest(messages[i], ++m_sequence, sockets[begin + i].local, sockets[begin + i].remote);
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        const std::size_t bytes = count * sizeof(DiagRequest);
        ssize_t sent;
        do {
            sent = ::sendto(m_fd, messages, bytes, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        } while (sent < 0 && errno == EINTR);
        if (sent != ssize_t(bytes))
            continue;
        // The kernel answers single-socket requests before the send returns; an answer that is not
        // there yet counts as none at all, never as a wait on the listener's thread.
        alignas(nlmsghdr) char replies[kMaxBatch][1024];
        mmsghdr headers[kMaxBatch];
        iovec vectors[kMaxBatch];
        std::size_t pending = count;
        while (pending > 0) {
            for (std::size_t i = 0; i < pending; ++i) {
                vectors[i] = {replies[i], sizeof replies[i]};
                headers[i] = {};
                headers[i].msg_hdr.msg_iov = &vectors[i];
                headers[i].msg_hdr.msg_iovlen = 1;
            }
            const int received = ::recvmmsg(m_fd, headers, unsigned(pending), MSG_DONTWAIT, nullptr);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                break;
            for (int i = 0; i < received; ++i) {
                const std::size_t length = headers[i].msg_len;
                if (length < sizeof(nlmsghdr))
                    continue;
                const auto* header = reinterpret_cast<const nlmsghdr*>(replies[i]);
                // A late answer to an earlier question of this query is passed over.
                const quint32 index = header->nlmsg_seq - first;
                if (index >= count || answers[begin + index].answered)
                    continue;
                if (const std::optional<Answer> answer = answerOf(header, length, sockets[begin + index]))
                    answers[begin + index] = *answer;
                else
                    answers[begin + index].answered = false;
                // Counted as read even when it did not: it will not come again.
                --pending;
            }
        }
    }
    return answers;
}

LoopbackPeerCheck::Peer LoopbackPeerCheck::peerOf(int connectedFd)
{
    const std::optional<LoopbackSocketTable::Endpoint> ours = LoopbackSocketTable::localEndpoint(connectedFd);
    const std::optional<LoopbackSocketTable::Endpoint> theirs = LoopbackSocketTable::remoteEndpoint(connectedFd);
    // Reset before it was looked at.
    if (!ours || !theirs)
        return Peer::gone;
    return peerOf(*ours, *theirs);
}

LoopbackPeerCheck::Peer LoopbackPeerCheck::peerOf(const LoopbackSocketTable::Endpoint& ours,
                                                  const LoopbackSocketTable::Endpoint& theirs)
{
    // The peer's socket on its own: its own end is our remote end.
    return settle(m_query->find(theirs, ours), ours, theirs);
}

std::vector<LoopbackPeerCheck::Peer> LoopbackPeerCheck::peersOf(const LoopbackSocketTable::Endpoint& ours,
                                                                const std::vector<LoopbackSocketTable::Endpoint>& theirs)
{
    std::vector<LoopbackSocketQuery::Ends> sockets;
    sockets.reserve(theirs.size());
    for (const LoopbackSocketTable::Endpoint& peer : theirs)
        sockets.push_back({peer, ours});
    const std::vector<LoopbackSocketQuery::Answer> answers = m_query->find(sockets);
    std::vector<Peer> peers;
    peers.reserve(theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i)
        peers.push_back(settle(answers[i], ours, theirs[i]));
    return peers;
}

LoopbackPeerCheck::Peer LoopbackPeerCheck::settle(const LoopbackSocketQuery::Answer& answer,
                                                  const LoopbackSocketTable::Endpoint& ours,
                                                  const LoopbackSocketTable::Endpoint& theirs)
{
    // Only a socket a process holds tells its owner; anything else (none, a closed one lingering,
    // no answer) is settled by the tables.
    if (answer.row && answer.row->inode != 0)
        return answer.row->uid == m_query->effectiveUser() ? Peer::currentUser : Peer::otherUser;
    if (m_unreadable)
        return Peer::unknown;
    const bool fresh = !m_table;
    for (int attempt = fresh ? 1 : 0; attempt < 2; ++attempt) {
        if (!m_table || attempt == 1)
            m_table = LoopbackSocketTable::read();
        if (!m_table) {
            m_unreadable = true;
            return Peer::unknown;
        }
        // The peer's socket: its own end is our remote end. Once closed by its process it may
        // linger, and then no longer tells who owned it.
        if (const LoopbackSocketTable::Row* row = m_table->find(theirs, ours)) {
            if (row->inode == 0)
                return Peer::gone;
            return row->uid == m_query->effectiveUser() ? Peer::currentUser : Peer::otherUser;
        }
    }
    return Peer::gone;
}

} // namespace velmora
