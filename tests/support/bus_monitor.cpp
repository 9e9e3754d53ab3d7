/*
 * Runs dbus-monitor as a child process and turns its text output into a list of messages in which
 * named marks can be found. Output gathers in one buffer, and parsing moves an offset through it,
 * so every read adds only new messages to the list. Starting and marking both wait by polling the
 * child until a condition on that list holds, while a refresh takes just what is there. A start
 * has to succeed before a mark is sent, since the waiting loop uses the child without checking for
 * it.
 */
#include "support/bus_monitor.h"

#include "support/tool_result.h"

#include "VelmoraRelay/platform/child_process.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace velmora::testing {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// 64 << 20 is 67,108,864 bytes. Parsed output stays in the buffer, so this bounds all the output
// of one monitor, not just the part still unread.
constexpr qsizetype kKeptOutput = 64 << 20;

} // namespace

// Both are defined here because the header only forward declares ChildProcess, and destroying the
// unique_ptr needs the complete type.
BusMonitor::BusMonitor() = default;
BusMonitor::~BusMonitor() = default;

bool BusMonitor::start(const QString& address, const QStringList& environment, const QStringList& matchRules)
{
    m_environment = environment;
    ChildProcess::Options options;
    options.executable = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
    options.arguments = QStringList{QStringLiteral("--address"), address} + matchRules;
    // Once there are rules, messages matching none of them are hidden. Without this extra rule the
    // marks would be hidden too, and the mark that ends this function would wait out its deadline
    // and fail.
    if (!matchRules.isEmpty())
        options.arguments.append(QStringLiteral("interface='org.velmora.Test'"));
    options.errorOutput = ChildProcess::ErrorOutput::discarded;
    options.nullInput = true;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return false;
    m_child = std::move(*child);
    // The bus takes the monitor's name from it once it has made it a monitor.
    const bool monitoring = readUntil(
        [](const QList<BusMessage>& messages) {
            // The size check comes first because the lines below read messages[0] and start the
            // search at the second message.
            return messages.size() >= 2 && messages[0].member == u"NameAcquired"
                   && std::any_of(messages.cbegin() + 1, messages.cend(), [&](const BusMessage& m) {
                          // The destination is compared because another connection may lose a name
                          // as well; only the loss of the name given in the first message counts.
                          return m.member == u"NameLost" && m.destination == messages[0].destination;
                      });
        },
        60s);
    return monitoring && mark(QStringLiteral("monitor-ready")) >= 0;
}

// Use a new, non-empty name for each mark: the search starts at index 0, so a repeated name finds
// the older mark. The name goes between single quotes in the argument, so it must not contain one.
qsizetype BusMonitor::mark(const QString& name)
{
    const ToolResult sent = runTool(QStandardPaths::findExecutable(QStringLiteral("gdbus")),
                                    {QStringLiteral("emit"), QStringLiteral("--session"), QStringLiteral("--object-path"),
                                     QStringLiteral("/org/velmora/Test"), QStringLiteral("--signal"),
                                     QStringLiteral("org.velmora.Test.Mark"), QStringLiteral("'%1'").arg(name)},
                                    m_environment);
    if (sent.status != 0)
        return -1;
    qsizetype at = -1;
    readUntil(
        [&](const QList<BusMessage>& messages) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                // The header and the name arrive on separate lines, so a mark can be listed before
                // its name is known; value() then gives an empty string and the wait goes on.
                if (messages[i].interface == u"org.velmora.Test" && m_marks.value(i) == name) {
                    at = i;
                    return true;
                }
            }
            return false;
        },
        60s);
    // An index of 7 means that messages 0 to 6 were passed on before the mark.
    return at;
}

bool BusMonitor::refresh()
{
    if (!m_child || m_child->outputFd() < 0)
        return false;
    const ChildProcess::OutputRead read = m_child->readOutput(m_output, kKeptOutput);
    // Parsing happens whatever the read returned, so the last lines of an ended monitor are still
    // taken in.
    parse();
    return read == ChildProcess::OutputRead::drained;
}

qsizetype BusMonitor::count(const std::function<bool(const BusMessage&)>& matches) const
{
    return std::count_if(m_messages.cbegin(), m_messages.cend(), matches);
}

bool BusMonitor::readUntil(const std::function<bool(const QList<BusMessage>&)>& seen, std::chrono::milliseconds deadline)
{
    const auto end = SteadyClock::now() + deadline;
    // The condition is tested before any waiting, so messages already taken in can satisfy it at
    // once.
    while (!seen(m_messages)) {
        if (SteadyClock::now() >= end)
            return false;
        pollfd fd{m_child->outputFd(), POLLIN, 0};
        // Each poll lasts at most 100 ms, so the deadline is looked at again even on a silent bus.
        // An interrupted poll is not a failure.
        if (fd.fd < 0 || (::poll(&fd, 1, 100) < 0 && errno != EINTR))
            return false;
        if (m_child->readOutput(m_output, kKeptOutput) != ChildProcess::OutputRead::drained)
            return false;
        parse();
    }
    return true;
}

// Takes the header lines of the whole lines that came since the last call; a mark's name is on
// the line after its header.
void BusMonitor::parse()
{
    static const QRegularExpression header(QStringLiteral(
        "^(method call|method return|error|signal) time=\\S+ sender=(\\S+) -> destination=(.*?)(?: serial=(\\d+))?"
        "(?: error_name=\\S+)?(?: reply_serial=(\\d+))?(?: path=[^;]*; interface=([^;]*); member=(\\S+))?$"));
    static const QRegularExpression argument(QStringLiteral("^\\s+string \"(.*)\"$"));
    qsizetype newline;
    // Only lines ended by a newline are taken; a partial line stays in the buffer until a later
    // read completes it.
    while ((newline = m_output.indexOf('\n', m_parsed)) >= 0) {
        const QString line = QString::fromUtf8(m_output.mid(m_parsed, newline - m_parsed));
        m_parsed = newline + 1;
        if (const QRegularExpressionMatch m = header.match(line); m.hasMatch()) {
            // Groups that took no part in the match are captured as empty strings, so a method
            // return has an empty interface and member.
            m_messages.append(BusMessage{m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5),
                                         m.captured(6), m.captured(7), line});
        } else if (!m_messages.isEmpty() && m_messages.last().interface == u"org.velmora.Test"
                   && !m_marks.contains(m_messages.size() - 1)) {
            // The key is the index of the latest message, and a message that already has a name is
            // not looked at again, so its first string argument counts.
            if (const QRegularExpressionMatch a = argument.match(line); a.hasMatch())
                m_marks.insert(m_messages.size() - 1, a.captured(1));
        }
    }
}

} // namespace velmora::testing
