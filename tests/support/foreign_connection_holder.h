#pragma once

// A process of another local user (the unprivileged "nobody") that opens many connections to a
// loopback port and holds them without sending a byte, as a process trying to starve a listener
// would. It runs in a forked child that has given up root and every descriptor it inherited, and
// holds its connections until the holder goes away.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <cerrno>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace velmora::testing {

class ForeignConnectionHolder {
public:
    // Starts the child, which opens `count` connections and waits until each is established or
    // failed, or `limit` has passed. Returns at once: the listener may need this thread to take
    // the connections (see finishedConnecting()).
    ForeignConnectionHolder(std::uint16_t port, int count, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        int ready[2];
        int stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(stop, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0)
            runChild(port, count, limit, ready[1], stop[0]);
        ::close(ready[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        m_ready = ready[0];
        if (m_pid < 0)
            finish();
    }

    // Whether the child has reported (without waiting); connected() and couldNotDropPrivileges()
    // tell the outcome from then on.
    bool finishedConnecting()
    {
        if (m_ready < 0)
            return true;
        pollfd readable{m_ready, POLLIN, 0};
        if (::poll(&readable, 1, 0) <= 0)
            return false;
        std::int32_t reported = -1;
        if (::read(m_ready, &reported, sizeof reported) == sizeof reported) {
            m_couldNotDrop = reported < 0;
            m_connected = reported < 0 ? 0 : int(reported);
        }
        finish();
        return true;
    }

    ~ForeignConnectionHolder() { release(); }

    ForeignConnectionHolder(const ForeignConnectionHolder&) = delete;
    ForeignConnectionHolder& operator=(const ForeignConnectionHolder&) = delete;

    int connected() const { return m_connected; }
    bool couldNotDropPrivileges() const { return m_couldNotDrop; }

    // Closes every held connection and waits for the child.
    void release()
    {
        finish();
        if (m_stop >= 0) {
            ::close(m_stop);
            m_stop = -1;
        }
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    void finish()
    {
        if (m_ready >= 0) {
            ::close(m_ready);
            m_ready = -1;
        }
    }

    [[noreturn]] static void runChild(std::uint16_t port, int count, std::chrono::seconds limit, int ready, int stop)
    {
        ::alarm(600); // a child left behind ends on its own
        // Nothing of the test process stays open here (its listeners and their connections).
        for (int fd = 3; fd < 4096; ++fd) {
            if (fd != ready && fd != stop)
                ::close(fd);
        }
        std::int32_t connected = -1;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0) {
            (void)!::write(ready, &connected, sizeof connected);
            ::_exit(0);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<pollfd> pending;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS)
                pending.push_back({fd, POLLOUT, 0});
        }
        // Established or failed, each one; a listener whose queue is full makes the system retry.
        connected = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pending.empty() && std::chrono::steady_clock::now() < end) {
            if (::poll(pending.data(), nfds_t(pending.size()), 100) <= 0)
                continue;
            for (std::size_t i = 0; i < pending.size();) {
                if (pending[i].revents == 0) {
                    ++i;
                    continue;
                }
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(pending[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
                // A connection that the listener has already closed was established all the same.
                if (error == 0 || error == ECONNRESET || error == EPIPE)
                    ++connected;
                pending[i] = pending.back();
                pending.pop_back();
            }
        }
        (void)!::write(ready, &connected, sizeof connected);
        char byte;
        (void)!::read(stop, &byte, 1);
        ::_exit(0);
    }

    pid_t m_pid = -1;
    int m_stop = -1;
    int m_ready = -1;
    int m_connected = 0;
    bool m_couldNotDrop = false;
};

} // namespace velmora::testing
