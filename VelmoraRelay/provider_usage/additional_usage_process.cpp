#include "VelmoraRelay/provider_usage/additional_usage_process.h"

#include "VelmoraRelay/platform/child_process.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velmora {

namespace {

AdditionalUsageFailure cancelled()
{
    return AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::cancelled, QStringLiteral("The tool run was cancelled"));
}

AdditionalUsageFailure unavailable() { return AdditionalUsageFailure(AdditionalUsageError::unavailable()); }

} // namespace

AdditionalUsageProcess::AdditionalUsageProcess()
    : AdditionalUsageProcess(Limits{})
{
}

AdditionalUsageProcess::AdditionalUsageProcess(Limits limits)
    : m_limits(limits)
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

AdditionalUsageProcess::~AdditionalUsageProcess()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void AdditionalUsageProcess::cancel()
{
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    if (m_process && m_process->isRunning())
        m_process->signalGroup(SIGTERM);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool AdditionalUsageProcess::isRunning() const
{
    std::lock_guard guard(m_lock);
    return m_process != nullptr;
}

AdditionalUsageProcess::Result AdditionalUsageProcess::run(const QString& executablePath, const QStringList& arguments)
{
    std::unique_ptr<ChildProcess> child;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return unexpected(cancelled());
        ChildProcess::Options options;
        options.executable = executablePath;
        options.arguments = arguments;
        options.errorOutput = ChildProcess::ErrorOutput::discarded;
        // Started while the lock is held: a cancel() either comes first (and nothing starts) or
        // finds the child and ends it.
        auto spawned = ChildProcess::spawn(options);
        if (!spawned)
            return unexpected(unavailable());
        child = std::move(*spawned);
        m_process = child.get();
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + m_limits.timeLimit;
    QByteArray output;
    bool overLimit = false;
    bool timedOut = false;
    bool wakened = false;
    // Read the pipe to its end, then wait for the exit; the deadline and a cancellation cut both short.
    for (;;) {
        const bool reading = child->outputFd() >= 0;
        if (!reading && child->checkExited())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd descriptors[2] = {{m_wakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        if (reading) {
            descriptors[1].fd = child->outputFd();
            count = 2;
        } else if (child->exitFd() >= 0) {
            descriptors[1].fd = child->exitFd();
            count = 2;
        }
        // Without an exit descriptor the exit is looked for every 10 ms.
        const int wait = (!reading && child->exitFd() < 0) ? std::min<int>(10, int(left.count())) : int(left.count());
        const int ready = ::poll(descriptors, count, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (descriptors[0].revents != 0) {
            wakened = true;
            break;
        }
        if (!reading)
            continue;
        if (child->readOutput(output, m_limits.maxOutputBytes) == ChildProcess::OutputRead::overLimit) {
            overLimit = true;
            break;
        }
    }

    bool wasCancelled = false;
    {
        std::lock_guard guard(m_lock);
        wasCancelled = m_cancelled;
        m_process = nullptr;
    }
    // Ends whatever is still running of the tool's group and reaps the tool.
    child->stop(m_limits.terminationGrace);
    child.reset();

    if (wasCancelled || wakened)
        return unexpected(cancelled());
    if (timedOut || overLimit)
        return unexpected(unavailable());
    return QString::fromUtf8(output);
}

QCoro::Task<AdditionalUsageProcess::Result> AdditionalUsageProcess::output(QString executablePath, QStringList arguments)
{
    if (std::lock_guard guard(m_lock); m_cancelled)
        co_return unexpected(cancelled());
    QPromise<std::optional<Result>> promise;
    QFuture<std::optional<Result>> future = promise.future();
    std::thread([self = shared_from_this(), executablePath, arguments, promise = std::move(promise)]() mutable {
        promise.start();
        promise.addResult(std::optional<Result>(self->run(executablePath, arguments)));
        promise.finish();
    }).detach();
    std::optional<Result> result = co_await future;
    if (!result)
        co_return unexpected(cancelled());
    co_return std::move(*result);
}

} // namespace velmora
