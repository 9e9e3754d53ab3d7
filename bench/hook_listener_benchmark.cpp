// The hook listener on loopback: one client, or 8 at once, each post hook events one connection at a
// time, as the installed hooks do. Round-trip p50/p99, requests per second and the server's CPU time
// per request (the process's CPU time less the clients' own), against a minimal blocking server that
// answers the same requests with the same "204 No Content".
#include "bench_support.h"

#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_server.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <time.h>
#include <vector>

namespace velmora::bench {
namespace hook_listener_benchmark {

constexpr int kRequestsPerClient = 2'500;
constexpr int kRoundTripLimitSeconds = 30;
const QByteArray kToken = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

QByteArray hookRequest()
{
    const QByteArray body = R"({"session_id":"s-1","hook_event_name":"UserPromptSubmit","cwd":"/home/dev/projects/relay","prompt":"Fix the parser"})";
    return "POST /v1/agents/kimi/hooks HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One request on a new connection; the answer is read to the end of the stream. False on failure.
bool roundTrip(quint16 port, const QByteArray& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that never answers fails the request after this long instead of holding the program.
    timeval limit{kRoundTripLimitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size();
    char reply[512];
    ssize_t total = 0;
    for (ssize_t n; ok && (n = ::recv(fd, reply + std::min<ssize_t>(total, 256), 256, 0)) != 0;) {
        if (n < 0) {
            ok = false;
            break;
        }
        total += n;
    }
    ok = ok && total > 12 && std::memcmp(reply, "HTTP/1.1 204", 12) == 0;
    // A reset instead of an orderly close leaves no TIME_WAIT entry behind on the client side.
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return ok;
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `state.range(0)` clients against `port` and reports the figures.
void drive(benchmark::State& state, quint16 port)
{
    const int clientCount = int(state.range(0));
    const QByteArray request = hookRequest();
    std::vector<double> all;
    std::int64_t requests = 0;
    std::atomic<int> failures{0};
    double seconds = 0;
    double serverCPU = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(clientCount);
        std::vector<double> clientCPU(std::size_t(clientCount), 0.0);
        std::vector<std::thread> clients;
        const double processStarted = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto started = std::chrono::steady_clock::now();
        for (int c = 0; c < clientCount; ++c) {
            clients.emplace_back([&, c] {
                const double threadStarted = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                latencies[c].reserve(kRequestsPerClient);
                for (int i = 0; i < kRequestsPerClient; ++i) {
                    const auto begin = std::chrono::steady_clock::now();
                    if (!roundTrip(port, request))
                        ++failures;
                    latencies[c].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
                }
                clientCPU[std::size_t(c)] = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStarted;
            });
        }
        for (std::thread& client : clients)
            client.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStarted;
        for (const double c : clientCPU)
            process -= c;
        serverCPU += process;
        for (const auto& list : latencies)
            all.insert(all.end(), list.begin(), list.end());
        requests += clientCount * kRequestsPerClient;
    }
    if (failures > 0)
        state.SkipWithError("some requests failed");
    std::sort(all.begin(), all.end());
    state.counters["p50_us"] = all.empty() ? 0 : all[all.size() / 2];
    state.counters["p99_us"] = all.empty() ? 0 : all[all.size() * 99 / 100];
    state.counters["requests_per_s"] = seconds > 0 ? double(requests) / seconds : 0;
    state.counters["server_cpu_us_per_request"] = requests > 0 ? serverCPU * 1e6 / double(requests) : 0;
    state.counters["failures"] = failures.load();
}

void BM_HookListenerRoundTrip(benchmark::State& state)
{
    AgentActivityServer server;
    std::atomic<quint16> port{0};
    std::atomic<std::int64_t> events{0};
    server.setOnReady([&](quint16 p) { port = p; });
    AgentActivityServer::Configuration configuration;
    configuration.tokens.insert(AgentActivityIntegration::kimi, RedactedString(QString::fromLatin1(kToken)));
    configuration.authenticatedEventHandler = [&](const AgentActivityEvent&, const RedactedString&) { ++events; };
    server.configure(configuration);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (port == 0) {
        state.SkipWithError("the listener did not start");
        for (auto _ : state) { }
        return;
    }
    drive(state, port);
    state.counters["events"] = double(events.load());
}

// The baseline: one thread that accepts, reads the head and the announced body, answers and
// closes, with no parsing or checking beyond that.
void BM_HookRawServerRoundTrip(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Accepted sockets inherit the limit: the server's reads of a request and of the client's end
    // fail after it instead of waiting for a client that never writes or closes.
    timeval limit{kRoundTripLimitSeconds, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(listener, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 128);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([&] {
        static const char answer[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Shutting the listener down below makes every accept, the waiting one included,
                // fail with EINVAL: the loop ends there, with no request left unanswered. An accept
                // that waited out the receive limit (no client for that long) waits again.
                if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                break;
            }
            std::string in;
            char chunk[16'384];
            for (;;) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                in.append(chunk, std::size_t(n));
                const std::size_t head = in.find("\r\n\r\n");
                if (head == std::string::npos)
                    continue;
                const std::size_t at = in.find("Content-Length: ");
                const std::size_t body = at == std::string::npos ? 0 : std::strtoul(in.c_str() + at + 16, nullptr, 10);
                if (in.size() >= head + 4 + body)
                    break;
            }
            ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            while (::recv(fd, chunk, sizeof chunk, 0) > 0) { }
            ::close(fd);
        }
    });
    drive(state, ntohs(address.sin_port));
    ::shutdown(listener, SHUT_RDWR);
    server.join();
    ::close(listener);
}

BENCHMARK(BM_HookListenerRoundTrip)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HookRawServerRoundTrip)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace hook_listener_benchmark
} // namespace velmora::bench
