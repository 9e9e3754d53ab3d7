/*
 * Starts the launcher as a child process, watches it until it ends or is stopped, and turns lines
 * of its standard error into progress values. Each round of the watch drains the error pipe, asks
 * whether the child has ended, then looks at the cancellation and the deadline, and sleeps for up
 * to 50 ms. Bytes from the pipe go to the diagnostics file first and then into a line buffer,
 * whose finished lines are parsed and handed to the caller's handler on the watching thread. The
 * cancellation object holds the process group id from just after the start until just before the
 * child is reaped.
 */
#include "VelmoraRelay/worktrees/tidewarden_scanner_process.h"

#include "VelmoraRelay/platform/child_process.h"

#include <QStringDecoder>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace velmora {

namespace {

using ProbeError = GitTidewardenProbe::ProbeError;

// White space and line breaks at both ends (QChar::isSpace covers both).
QStringView trimmed(QStringView text)
{
    return text.trimmed();
}

// A whole decimal integer with an optional sign, no spaces.
std::optional<std::int64_t> decimal(QStringView text)
{
    // Empty text, a lone sign, inner spaces and values outside 64 bits give none, so a caller can
    // tell a missing number from 0.
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-')
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = (text[0] == u'+' ? text.mid(1) : text).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QString joinedAfterFirst(QStringView text)
{
    // Drops the first piece and keeps the separators between the others; text without a separator
    // gives an empty string.
    const QStringList pieces = text.toString().split(QStringLiteral(" \u00B7 "));
    return pieces.mid(1).join(QStringLiteral(" \u00B7 "));
}

} // namespace

// Tries the forms in a fixed order: an optional inventory prefix is cut off first, then the
// bracketed bar, the discovery line and the closing "OK " line are tested on what remains.
// exitText also uses this to tell progress lines from real diagnostics, so a form added here
// disappears from failure texts too.
std::optional<TidewardenScanProgress> parseTidewardenProgressLine(QStringView line)
{
    QStringView text = trimmed(line);
    if (text.isEmpty())
        return std::nullopt;
    TidewardenScanProgress progress;
    if (text.startsWith(u"inventory=")) {
        const qsizetype bar = text.indexOf(u" | ");
        if (bar >= 0) {
            // The prefix is 10 characters long. In "inventory=2,5,9 | Scan [##] 3/12" the bar is
            // at 15, so mid(10, 5) is "2,5,9" and parsing goes on with "Scan [##] 3/12". With
            // other than three fields the prefix stays in the text; a field that is no number
            // leaves just its own value empty.
            const QList<QStringView> fields = text.mid(10, bar - 10).split(u',');
            if (fields.size() == 3) {
                progress.inventoryRoots = decimal(fields[0]);
                progress.inventoryRepositories = decimal(fields[1]);
                progress.inventoryWorktrees = decimal(fields[2]);
                text = text.mid(bar + 3);
            }
        }
    }
    const qsizetype open = text.indexOf(u'[');
    // The closing bracket is searched after the opening one, so a stray "]" in the title does no
    // harm. Without a pair the line can still match the forms below.
    const qsizetype close = open >= 0 ? text.indexOf(u']', open + 1) : -1;
    if (open >= 0 && close >= 0) {
        progress.title = trimmed(text.left(open)).toString();
        QList<std::int64_t> numbers;
        // At most two pieces: everything after the first "/" is the second.
        const QStringView rest = trimmed(text.mid(close + 1));
        const qsizetype slash = rest.indexOf(u'/');
        const QList<QStringView> limited = slash < 0 ? QList<QStringView>{rest} : QList<QStringView>{rest.left(slash), rest.mid(slash + 1)};
        for (QStringView piece : limited) {
            if (piece.isEmpty())
                continue;
            if (auto number = decimal(trimmed(piece)))
                numbers.append(*number);
        }
        // Both counts are required: "3/12" gives 3 and 12, while "3", "3/" and "3/4/5" (whose
        // second piece is "4/5") make the whole line no progress, even when an inventory prefix
        // was read.
        if (numbers.size() != 2)
            return std::nullopt;
        progress.completed = numbers[0];
        progress.total = numbers[1];
        progress.detail = QString::number(numbers[0]) + QStringLiteral(" of ") + QString::number(numbers[1]);
        return progress;
    }
    if (text.startsWith(u"Discovering repositories")) {
        const QStringList pieces = text.toString().split(QStringLiteral(" \u00B7 "));
        progress.title = pieces.first();
        progress.detail = joinedAfterFirst(text);
        return progress;
    }
    // The text is already trimmed, so a bare "OK" does not match. 1 of 1 shows the step as
    // complete.
    if (text.startsWith(u"OK ")) {
        progress.title = QStringLiteral("Finalizing inventory");
        progress.detail = joinedAfterFirst(text);
        progress.completed = 1;
        progress.total = 1;
        return progress;
    }
    return std::nullopt;
}

namespace tidewarden_scanner {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

ProbeError failure(ProbeError::Kind kind, const QString& message)
{
    return ProbeError{kind, message};
}

namespace {

// Standard error read through the progress pipe: copied into the diagnostics file, cut into lines.
class ProgressReader {
public:
    // The handler is kept by reference and must outlive the reader; the descriptor is borrowed and
    // is not closed here.
    ProgressReader(int diagnostics, const TidewardenProgressHandler& handler) : m_diagnostics(diagnostics), m_handler(handler) {}

    // Reads what is waiting, a bounded amount per call so the watch keeps its deadline.
    void pump(int fd)
    {
        if (fd < 0 || m_ended)
            return;
        char buffer[4096];
        // At most 256 reads of 4096 bytes, 1 MiB per call. End of file is remembered in m_ended; a
        // read error other than EINTR just returns, so a later call tries again.
        for (int round = 0; round < 256; ++round) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                m_ended = true;
            if (n <= 0)
                return;
            // The raw bytes are stored before they are parsed, so lines that are too long or badly
            // encoded still reach the diagnostics file.
            writeAll(buffer, size_t(n));
            take(QByteArrayView(buffer, n));
        }
    }

    bool isOpen() const { return !m_ended; }

    // Delivers a last line that came without a terminator. It belongs after the final pump,
    // because an earlier call would cut a line in two.
    void flush()
    {
        if (!m_discarding && !m_line.isEmpty())
            deliver(m_line);
        m_line.clear();
        m_discarding = false;
    }

private:
    void writeAll(const char* data, size_t size)
    {
        // A write may take just part of the data, so it repeats from where it stopped. A lasting
        // error drops the rest of this chunk and the scan goes on.
        while (size > 0) {
            const ssize_t written = ::write(m_diagnostics, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            data += written;
            size -= size_t(written);
        }
    }

    void take(QByteArrayView chunk)
    {
        for (const char byte : chunk) {
            // A carriage return ends a line too, so progress redrawn in place is seen at each
            // redraw. "\r\n" yields one extra empty line, which deliver ignores.
            if (byte == '\n' || byte == '\r') {
                if (!m_discarding)
                    deliver(m_line);
                m_line.clear();
                m_discarding = false;
                continue;
            }
            if (m_discarding)
                continue;
            // A line of exactly 65536 bytes is still delivered; one more byte before the
            // terminator discards it, which bounds the buffer.
            if (m_line.size() >= maxProgressLineBytes) {
                // Not a progress line: dropped up to its terminator.
                m_line.clear();
                m_discarding = true;
                continue;
            }
            m_line.append(byte);
        }
    }

    void deliver(const QByteArray& bytes)
    {
        if (bytes.isEmpty() || !m_handler)
            return;
        // Decoding waits for the whole line, so a character split between two reads is joined
        // again first.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(bytes);
        if (decoder.hasError())
            return;
        if (auto progress = parseTidewardenProgressLine(line))
            m_handler(*progress);
    }

    int m_diagnostics;
    const TidewardenProgressHandler& m_handler;
    QByteArray m_line;
    bool m_discarding = false;
    bool m_ended = false;
};

} // namespace

// Blocks the calling thread until the child has ended or was stopped. The two descriptors in the
// request stay the caller's to close.
Expected<int, ProbeError> runScannerProcess(const ProcessRequest& request)
{
    ChildProcess::Options options;
    options.executable = request.launcherPath;
    options.arguments = request.arguments;
    QStringList environment;
    for (const auto& [name, value] : request.environment)
        environment.append(name + QLatin1Char('=') + value);
    options.environment = environment;
    options.nullInput = true;
    options.outputDescriptor = request.standardOutput;
    const bool observesProgress = bool(request.progress);
    // A pipe is used just when someone listens; otherwise the child writes straight into the
    // diagnostics file and the reader has nothing to do.
    if (observesProgress) {
        options.errorOutput = ChildProcess::ErrorOutput::separate;
    } else {
        options.errorOutput = ChildProcess::ErrorOutput::descriptor;
        options.errorDescriptor = request.diagnostics;
    }

    auto spawned = ChildProcess::spawn(options);
    if (!spawned)
        return unexpected(failure(ProbeError::Kind::launchFailed, systemText(spawned.error().code)));
    std::unique_ptr<ChildProcess> child = std::move(*spawned);
    TidewardenScanCancellation* cancellation = request.cancellation;
    // A cancellation that came before the start ends the child at once.
    if (cancellation && !cancellation->recordProcessGroup(child->pid()))
        child->signalGroup(SIGKILL);

    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the limit independent of changes to the system time. A limit of zero
    // or less becomes 0.05 seconds.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(request.timeoutSeconds, 0.05)));
    ProgressReader reader(request.diagnostics, request.progress);
    const auto clearGroup = [&] {
        if (cancellation)
            cancellation->clearProcessGroup();
    };

    for (;;) {
        reader.pump(child->errorFd());
        // The exit is looked at before the cancellation and the deadline, so a child found ended
        // in this round gives its status even if its time has just run out.
        const Expected<bool> exited = child->observeExit();
        if (!exited) {
            // The child cannot be observed: nothing it started may keep running.
            child->signalGroup(SIGKILL);
            clearGroup();
            child->stop(std::chrono::milliseconds(0));
            return unexpected(failure(ProbeError::Kind::scanFailed,
                                      QStringLiteral("Could not observe the scanner: ") + systemText(exited.error().code)));
        }
        if (*exited) {
            // Picks up what the child wrote between the pump above and its exit, then the
            // unterminated last line.
            reader.pump(child->errorFd());
            reader.flush();
            // The exited child still holds its id: the group is forgotten before it is reaped, so
            // a cancellation can never signal a group id that was given out again.
            clearGroup();
            const int status = child->exitStatus().value_or(-1);
            child->stop(std::chrono::milliseconds(0));
            return status;
        }
        const bool cancelled = cancellation && cancellation->isCancelled();
        if (cancelled || Clock::now() >= deadline) {
            // The group gets 100 ms to end by itself before it is killed; the signals go to the
            // group so that helpers started by the launcher stop as well.
            child->signalGroup(SIGTERM);
            ::usleep(100'000);
            child->signalGroup(SIGKILL);
            child->waitForExit(std::chrono::milliseconds(-1));
            clearGroup();
            child->stop(std::chrono::milliseconds(0));
            // Asked again because a cancellation may arrive during the grace period; it then takes
            // precedence over the timeout.
            const bool wasCancelled = cancellation && cancellation->isCancelled();
            return unexpected(failure(wasCancelled ? ProbeError::Kind::cancelled : ProbeError::Kind::timedOut));
        }
        // Sleep until the next poll, waking early for progress or the child's end.
        pollfd descriptors[2];
        nfds_t count = 0;
        // A pipe at its end would make poll return at once in each round, so it is left out once
        // the reader has seen the end.
        if (child->errorFd() >= 0 && reader.isOpen())
            descriptors[count++] = pollfd{child->errorFd(), POLLIN, 0};
        if (child->exitFd() >= 0)
            descriptors[count++] = pollfd{child->exitFd(), POLLIN, 0};
        if (count == 0)
            ::usleep(50'000);
        else
            ::poll(descriptors, count, 50);
    }
}

} // namespace tidewarden_scanner
} // namespace velmora
