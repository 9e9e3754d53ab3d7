/*
 * Runs a child process and gathers its output, with runTool reading through readOutputUntil under
 * a condition that is never met, so that only the output's end, a failed wait or the deadline
 * stops it.
 */
#include "support/tool_result.h"

#include "VelmoraRelay/platform/child_process.h"

#include <poll.h>

namespace velmora::testing {

QByteArray readOutputUntil(ChildProcess& child, const std::function<bool(const QByteArray&)>& done,
                           std::chrono::milliseconds deadline)
{
    QByteArray output;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done(output) && std::chrono::steady_clock::now() < end) {
        // Each wait lasts at most 100 ms, so a silent child cannot keep the loop from looking at
        // the deadline.
        pollfd fd{child.outputFd(), POLLIN, 0};
        if (fd.fd < 0 || ::poll(&fd, 1, 100) < 0)
            break;
        if (child.readOutput(output, 1 << 20) == ChildProcess::OutputRead::ended)
            break;
    }
    return output;
}

ToolResult runTool(const QString& executable, const QStringList& arguments, const QStringList& environment,
                   std::chrono::milliseconds deadline)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.nullInput = true;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return {};
    ToolResult result;
    result.output = readOutputUntil(**child, [](const QByteArray&) { return false; }, deadline);
    // This wait gets the full deadline again, after the reading has used up to one.
    if ((*child)->waitForExit(deadline))
        result.status = (*child)->exitStatus().value_or(-1);
    return result;
}

} // namespace velmora::testing
