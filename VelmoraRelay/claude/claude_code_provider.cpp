#include "VelmoraRelay/claude/claude_code_provider.h"

#include "VelmoraRelay/claude/claude_hook_metadata_event.h"
#include "VelmoraRelay/claude/claude_session_activity.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_transcript_session_reader.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace velmora {

namespace {

constexpr std::chrono::milliseconds kPollInterval{1'000};
// "claude:"
constexpr qsizetype kTaskIDPrefixLength = 7;

} // namespace

class ClaudeCodeProvider::Impl : public std::enable_shared_from_this<ClaudeCodeProvider::Impl> {
public:
    Impl(SerialQueue& queue, ClaudeHookServer& server, Clock& clock, std::optional<quint16> listenerPort)
        : m_queue(queue), m_server(server), m_clock(clock), m_listenerPort(listenerPort)
    {
    }

    // The owner's callbacks: set from the owner's thread, called on the queue.
    struct Handlers {
        std::mutex mutex;
        SessionsHandler onSessions;
        UsageHandler onUsage;
        ErrorHandler onError;
    } handlers;

    // Before the first start, events are taken whatever run they belong to.
    void wireInitialCallbacks()
    {
        m_server.setOnEvent([weak = weak_from_this(), queue = &m_queue](const ClaudeHookMetadataEvent& event) {
            queue->async([weak, event] {
                if (auto self = weak.lock()) {
                    self->m_activity.apply(event);
                    self->publish();
                }
            });
        });
        m_server.setOnUsage([weak = weak_from_this()](const ClaudeStatusLineUsage& usage) {
            if (auto self = weak.lock())
                self->callUsage(usage);
        });
        m_server.setOnError([weak = weak_from_this()](const QString& message) {
            if (auto self = weak.lock())
                self->callError(message);
        });
    }

    void start(const QUrl& claudeHome, QSet<QString> excluded, const RedactedString& token, StartCompletion completion)
    {
        if (m_closed)
            return;
        const std::uint64_t generation = ++m_generation;
        wireCallbacks(generation);

        m_transcriptReader.emplace(claudeHome, std::move(excluded));
        m_lastTranscriptRefresh = m_clock.monotonic();
        const qsizetype found = scanTranscripts();
        publish();

        const QString sourceID = ClaudeCodeProvider::sourceIdentifier(claudeHome);
        const quint16 port = m_listenerPort ? *m_listenerPort : ClaudeHookServer::claudePort();
        m_server.start(port, token, sourceID,
                       [completion = std::move(completion), found](const Expected<void, ClaudeObserverError>& result) {
                           if (!completion)
                               return;
                           if (result)
                               completion(found);
                           else
                               completion(unexpected(result.error()));
                       });
    }

    void refreshTranscriptSessions()
    {
        const Clock::Monotonic now = m_clock.monotonic();
        const bool due = !m_lastTranscriptRefresh || now - *m_lastTranscriptRefresh >= kTranscriptRefreshInterval;
        if (due && m_transcriptReader) {
            scanTranscripts();
            m_lastTranscriptRefresh = m_clock.monotonic();
        }
        publish();
    }

    // From here on nothing touches the hook server or calls the owner: the provider is going away.
    void close() { m_closed = true; }

    void stop()
    {
        ++m_generation;
        m_activity = {};
        m_recoveredSnapshots.clear();
        m_transcriptReader.reset();
        m_lastTranscriptRefresh.reset();
    }

private:
    // Replaces the hook server's callbacks by ones that act only while `generation` is current.
    void wireCallbacks(std::uint64_t generation)
    {
        m_server.setOnEvent([weak = weak_from_this(), queue = &m_queue, generation](const ClaudeHookMetadataEvent& event) {
            queue->async([weak, generation, event] {
                auto self = weak.lock();
                if (!self || self->m_generation != generation)
                    return;
                self->m_activity.apply(event);
                self->publish();
            });
        });
        m_server.setOnUsage([weak = weak_from_this(), queue = &m_queue, generation](const ClaudeStatusLineUsage& usage) {
            queue->async([weak, generation, usage] {
                auto self = weak.lock();
                if (self && self->m_generation == generation)
                    self->callUsage(usage);
            });
        });
        m_server.setOnError([weak = weak_from_this(), queue = &m_queue, generation](const QString& message) {
            queue->async([weak, generation, message] {
                auto self = weak.lock();
                if (self && self->m_generation == generation)
                    self->callError(message);
            });
        });
    }

    qsizetype scanTranscripts()
    {
        QSet<QString> killed;
        const QList<CodexTaskSnapshot> tasks = m_transcriptReader->recentSessions(&killed);
        m_recoveredSnapshots.clear();
        // Newest first: when two transcripts give the same task, the newer one stays.
        for (const CodexTaskSnapshot& task : tasks) {
            if (!m_recoveredSnapshots.contains(task.id))
                m_recoveredSnapshots.insert(task.id, task);
        }
        // A live session whose process went without a word (killed, so no hook told of its end,
        // and its process record is left behind) ends as its transcript last stood. A session
        // merely without a record stays live: its hooks speak for it.
        for (const QString& session : std::as_const(killed)) {
            const auto live = m_activity.live.constFind(session);
            const auto transcript = m_recoveredSnapshots.constFind(claudeTaskID(session));
            if (live == m_activity.live.constEnd() || transcript == m_recoveredSnapshots.constEnd())
                continue;
            ClaudeHookMetadataEvent end;
            end.sessionID = session;
            end.projectTitle = live->title;
            end.ended = true;
            end.receivedAtEpochSeconds = std::max(live->updatedAtEpochSeconds, transcript->updatedAtEpochSeconds);
            // Answered before it went: its turn was over.
            if (transcript->phase == CodexTaskPhase::complete) {
                ClaudeHookMetadataEvent stop = end;
                stop.ended = false;
                stop.phase = CodexTaskPhase::idle;
                m_activity.apply(stop);
            }
            m_activity.apply(end);
        }
        // The hooks can end a session before the word that its turn was over arrives (the user quit
        // as Claude finished): a transcript whose last turn ended with Claude's answer says it was.
        for (auto it = m_activity.finished.begin(); it != m_activity.finished.end(); ++it) {
            const auto transcript = m_recoveredSnapshots.constFind(claudeTaskID(it.key()));
            if (it->phase == CodexTaskPhase::error && transcript != m_recoveredSnapshots.constEnd()
                && transcript->phase == CodexTaskPhase::complete)
                it->phase = CodexTaskPhase::complete;
        }
        return tasks.size();
    }

    void publish()
    {
        if (m_closed)
            return;
        const std::int64_t now = m_clock.nowEpochSeconds();
        m_activity.prune(now);
        SessionsHandler handler;
        {
            std::lock_guard lock(handlers.mutex);
            handler = handlers.onSessions;
        }
        if (!handler)
            return;
        QList<CodexTaskSnapshot> recovered;
        recovered.reserve(m_recoveredSnapshots.size());
        for (const CodexTaskSnapshot& task : std::as_const(m_recoveredSnapshots)) {
            const QString session = task.id.mid(kTaskIDPrefixLength);
            // A session that ended is shown as it ended, never as open again: its finished record
            // is laid over its transcript below; one that ended out of sight (or idle) stays only
            // when its transcript tells how its last turn ended (answered, or cut off).
            if (m_activity.ended.contains(session) && !m_activity.finished.contains(session)
                && task.phase != CodexTaskPhase::complete && task.phase != CodexTaskPhase::error)
                continue;
            const std::optional<std::int64_t> age = checkedSub(now, task.updatedAtEpochSeconds);
            if (age && *age >= ClaudeSessionActivity::kMaxAgeSeconds)
                continue;
            recovered.push_back(task);
        }
        handler(mergeClaudeSessions(recovered, m_activity.liveSnapshots() + m_activity.finishedSnapshots()));
    }

    void callUsage(const ClaudeStatusLineUsage& usage)
    {
        if (m_closed)
            return;
        UsageHandler handler;
        {
            std::lock_guard lock(handlers.mutex);
            handler = handlers.onUsage;
        }
        if (handler)
            handler(usage);
    }

    void callError(const QString& message)
    {
        if (m_closed)
            return;
        ErrorHandler handler;
        {
            std::lock_guard lock(handlers.mutex);
            handler = handlers.onError;
        }
        if (handler)
            handler(message);
    }

    SerialQueue& m_queue;
    ClaudeHookServer& m_server;
    Clock& m_clock;
    const std::optional<quint16> m_listenerPort;

    ClaudeSessionActivity m_activity;
    QHash<QString, CodexTaskSnapshot> m_recoveredSnapshots;
    std::optional<ClaudeTranscriptSessionReader> m_transcriptReader;
    // Monotonic, so that a wall clock set back cannot hold the scans off.
    std::optional<Clock::Monotonic> m_lastTranscriptRefresh;
    std::uint64_t m_generation = 0;
    bool m_closed = false;
};

ClaudeCodeProvider::ClaudeCodeProvider() : ClaudeCodeProvider(SystemClock::shared(), SystemScheduler::shared()) { }

ClaudeCodeProvider::ClaudeCodeProvider(Clock& clock, Scheduler& scheduler, std::optional<quint16> listenerPort)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".claude-provider"))),
      m_server(std::make_unique<ClaudeHookServer>(kPollInterval, clock, scheduler)),
      m_impl(std::make_shared<Impl>(*m_queue, *m_server, clock, listenerPort))
{
    m_impl->wireInitialCallbacks();
}

ClaudeCodeProvider::~ClaudeCodeProvider()
{
    // First the state is closed on its queue, so that no work after this touches the hook server;
    // then the hook server goes (waiting for callbacks it is making), so that nothing more is handed
    // over; then the state, so that work still queued finds the provider gone; then the queue.
    m_queue->sync([impl = m_impl] { impl->close(); });
    m_server.reset();
    m_impl.reset();
    m_queue.reset();
}

void ClaudeCodeProvider::setOnSessions(SessionsHandler handler)
{
    std::lock_guard lock(m_impl->handlers.mutex);
    m_impl->handlers.onSessions = std::move(handler);
}

void ClaudeCodeProvider::setOnUsage(UsageHandler handler)
{
    std::lock_guard lock(m_impl->handlers.mutex);
    m_impl->handlers.onUsage = std::move(handler);
}

void ClaudeCodeProvider::setOnError(ErrorHandler handler)
{
    std::lock_guard lock(m_impl->handlers.mutex);
    m_impl->handlers.onError = std::move(handler);
}

void ClaudeCodeProvider::start(const QUrl& claudeHome, QSet<QString> excludedWorkingDirectories, RedactedString token,
                               StartCompletion completion)
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl), claudeHome, excluded = std::move(excludedWorkingDirectories),
                    token = std::move(token), completion = std::move(completion)]() mutable {
        if (auto impl = weak.lock())
            impl->start(claudeHome, std::move(excluded), token, std::move(completion));
    });
}

void ClaudeCodeProvider::refreshTranscriptSessions()
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl)] {
        if (auto impl = weak.lock())
            impl->refreshTranscriptSessions();
    });
}

void ClaudeCodeProvider::stop()
{
    m_server->stop();
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl)] {
        if (auto impl = weak.lock())
            impl->stop();
    });
}

SerialQueue& ClaudeCodeProvider::queue() const
{
    return *m_queue;
}

ClaudeHookServer& ClaudeCodeProvider::hookServer() const
{
    return *m_server;
}

quint16 ClaudeCodeProvider::listenerPort(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return ClaudeHookServer::claudePort(configuration);
}

QString ClaudeCodeProvider::sourceIdentifier(const QUrl& claudeHome)
{
    QString path = claudeHome.toLocalFile();
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer))
        path = QFile::decodeName(buffer);
    return sha256Hex(standardizedPath(path).toUtf8());
}

QUrl ClaudeCodeProvider::usageProbeWorkspace()
{
    static const QUrl workspace =
        QUrl::fromLocalFile(AppPaths::applicationSupportDirectory() + QStringLiteral("/usage-probe-home/workspace"));
    return workspace;
}

QString ClaudeCodeProvider::usageProbeWorkspacePath()
{
    return standardizedPath(usageProbeWorkspace().toLocalFile());
}

} // namespace velmora
