#include "VelmoraRelay/platform/loopback_listener_owner.h"

#include "platform/child_process.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
namespace {

// Listens on 127.0.0.1 as the unprivileged user in a child until told to stop. Gives the port, or
// 0 when the child could not give up root.
struct ForeignListener {
    ForeignListener()
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_stop) != 0)
            return;
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_stop[1]);
            std::uint16_t port = 0;
            if (::setgroups(0, nullptr) == 0 && ::setgid(testing::kUnprivilegedId) == 0
                && ::setuid(testing::kUnprivilegedId) == 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
                    port = ntohs(address.sin_port);
            }
            (void)!::write(ready[1], &port, sizeof port);
            char byte;
            (void)!::read(m_stop[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_stop[0]);
        (void)!::read(ready[0], &port, sizeof port);
        ::close(ready[0]);
    }
    ~ForeignListener()
    {
        ::close(m_stop[1]);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    std::uint16_t port = 0;

private:
    int m_stop[2] = {-1, -1};
    pid_t m_pid = -1;
};

TEST(LoopbackListenerOwner, TellsOwnListenersFromOthers)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    EXPECT_EQ(loopbackListenerOwnership(port), LoopbackListenerOwnership::currentUser);
    server.close();
    EXPECT_EQ(loopbackListenerOwnership(port), LoopbackListenerOwnership::none);

    // Any address: reachable through 127.0.0.1 as well.
    QTcpServer any;
    ASSERT_TRUE(any.listen(QHostAddress::Any, 0));
    EXPECT_EQ(loopbackListenerOwnership(any.serverPort()), LoopbackListenerOwnership::currentUser);

    ForeignListener foreign;
    if (foreign.port == 0)
        GTEST_SKIP() << "cannot switch to an unprivileged user for a foreign listener (not running as root?)";
    EXPECT_EQ(loopbackListenerOwnership(foreign.port), LoopbackListenerOwnership::otherUser);
}

} // namespace
} // namespace velmora
