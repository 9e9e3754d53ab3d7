#include "VelmoraRelay/claude/claude_transcript_session_reader.h"

#include "VelmoraRelay/claude/claude_running_sessions.h"
#include "VelmoraRelay/claude/claude_session_activity.h"
#include "VelmoraRelay/claude/claude_session_text.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/rfc3339.h"

#include <boost/json/value.hpp>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace velmora {

namespace {

// ---- files

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens a regular file for reading without following a symbolic link in its last component and
// without blocking on a FIFO or device that was swapped in.
int openRegularFile(const QByteArray& path, struct stat& st)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Up to `count` bytes from `offset`; fewer at the end of the file. None on a read error.
std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 count)
{
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, bytes.data() + done, std::size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

// The file's size as the end of the file (seeking, as the file may be growing).
std::optional<qint64> fileSize(int fd)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0)
        return std::nullopt;
    return qint64(end);
}

// The tail as readTail gives it, with its offset in the file.
struct Tail {
    QByteArray bytes;
    qint64 offset = 0;
};

std::optional<Tail> readTailOf(int fd)
{
    const std::optional<qint64> size = fileSize(fd);
    if (!size)
        return std::nullopt;
    const qint64 chunk = ClaudeTranscriptSessionReader::kChunkBytes;
    const qint64 start = *size < chunk ? 0 : *size - chunk;
    std::optional<QByteArray> bytes = readAt(fd, start, chunk);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    Tail tail{std::move(*bytes), start};
    if (*size > chunk) {
        // The first line is cut off by the seek: start after it.
        const qsizetype newline = tail.bytes.indexOf('\n');
        if (newline >= 0) {
            tail.bytes.remove(0, newline + 1);
            tail.offset += newline + 1;
        }
    }
    return tail;
}

// ---- lines

struct LineSpan {
    const char* data;
    qsizetype size;
};

// The non-empty pieces between line feeds of `bytes`, in file order, with the offset (in the
// file) at which each starts, given the offset of `bytes` itself.
void splitLines(const QByteArray& bytes, qint64 offset, std::vector<LineSpan>& lines, std::vector<qint64>* starts)
{
    const char* begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const char* cursor = begin;
    while (cursor < end) {
        const void* found = std::memchr(cursor, '\n', std::size_t(end - cursor));
        const char* stop = found ? static_cast<const char*>(found) : end;
        if (stop > cursor) {
            lines.push_back({cursor, qsizetype(stop - cursor)});
            if (starts)
                starts->push_back(offset + (cursor - begin));
        }
        cursor = stop + 1;
    }
}

// The members of one transcript record that matter here. A member that is present and neither
// null nor a string makes the record unreadable.
struct TranscriptMetadata {
    std::optional<QString> sessionID;
    std::optional<QString> cwd;
    std::optional<QString> timestamp;
    std::optional<QString> type;
    std::optional<QString> customTitle;
    std::optional<QString> summary;
    // "message"."stop_reason" of a conversation record; a "message" of another shape reads as none.
    std::optional<QString> stopReason;
    // A "user" record that is no prompt: one Claude Code adds itself ("isMeta") or the record of a
    // command the user ran in the session, such as /exit, with its output.
    bool isCommandRecord = false;
};

// The texts Claude Code wraps the record of a command and its output in.
bool isCommandText(const boost::json::string& text)
{
    const std::string_view view(text.data(), text.size());
    const std::size_t start = view.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    const std::string_view opening = view.substr(start);
    for (const std::string_view marker : {"<command-name>", "<command-message>", "<local-command-"}) {
        if (opening.starts_with(marker))
            return true;
    }
    return false;
}

bool readMember(const boost::json::object& object, std::string_view key, std::optional<QString>& out)
{
    const boost::json::value* value = object.if_contains(key);
    if (!value || value->is_null())
        return true;
    const boost::json::string* text = value->if_string();
    if (!text)
        return false;
    out = QString::fromUtf8(text->data(), qsizetype(text->size()));
    return true;
}

std::optional<TranscriptMetadata> decodeMetadata(const LineSpan& line)
{
    json::ParseOptions options;
    // Records with deeply nested tool input are still records.
    options.maxDepth = 512;
    auto parsed = json::parse(QByteArrayView(line.data, line.size), options);
    if (!parsed)
        return std::nullopt;
    const boost::json::object* object = parsed->if_object();
    if (!object)
        return std::nullopt;
    TranscriptMetadata metadata;
    if (!readMember(*object, "sessionId", metadata.sessionID) || !readMember(*object, "cwd", metadata.cwd)
        || !readMember(*object, "timestamp", metadata.timestamp) || !readMember(*object, "type", metadata.type)
        || !readMember(*object, "customTitle", metadata.customTitle)
        || !readMember(*object, "summary", metadata.summary))
        return std::nullopt;
    if (const boost::json::value* message = object->if_contains("message")) {
        if (const boost::json::object* fields = message->if_object()) {
            if (!readMember(*fields, "stop_reason", metadata.stopReason))
                metadata.stopReason.reset();
            if (const boost::json::value* content = fields->if_contains("content")) {
                if (const boost::json::string* text = content->if_string())
                    metadata.isCommandRecord = isCommandText(*text);
            }
        }
    }
    if (const boost::json::value* meta = object->if_contains("isMeta"); meta && meta->is_bool() && meta->get_bool())
        metadata.isCommandRecord = true;
    return metadata;
}

// Seconds since 1970, truncated toward zero.
std::optional<std::int64_t> parseTimestamp(const QString& text)
{
    const std::optional<UtcTimestamp> parsed = parseRfc3339(text);
    if (!parsed)
        return std::nullopt;
    // The reader rounds toward negative infinity; a moment before 1970 with a fraction truncates
    // toward zero instead.
    if (parsed->epochSeconds < 0 && parsed->nanoseconds > 0)
        return parsed->epochSeconds + 1;
    return parsed->epochSeconds;
}

// ---- folders

std::optional<QByteArray> resolvedPath(const QByteArray& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer))
        return std::nullopt;
    return QByteArray(buffer);
}

QByteArray withTrailingSlash(QByteArray path)
{
    if (!path.endsWith('/'))
        path.append('/');
    return path;
}

// Path components as a file URL counts them: the root "/" and every non-empty name.
int componentCount(const QByteArray& path)
{
    int count = path.startsWith('/') ? 1 : 0;
    for (const QByteArray& piece : path.split('/')) {
        if (!piece.isEmpty())
            ++count;
    }
    return count;
}

struct Candidate {
    QByteArray path;
    std::int64_t modifiedSeconds = ClaudeTranscriptSessionReader::kDistantPastEpochSeconds;
    long modifiedNanoseconds = 0;
};

bool newerThan(const Candidate& a, const Candidate& b)
{
    if (a.modifiedSeconds != b.modifiedSeconds)
        return a.modifiedSeconds > b.modifiedSeconds;
    return a.modifiedNanoseconds > b.modifiedNanoseconds;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An entry below the projects folder, with what lstat said of it.
struct Entry {
    QByteArray path;
    QByteArray name;
    struct stat status {};
};

} // namespace

// The names in the folders a reader has listed, kept while a folder's identity and times stay the
// same (creating, renaming or removing an entry changes the folder's times; appending to a file
// does not, and the files are looked at on every scan anyway).
class ClaudeTranscriptSessionReader::Listings {
public:
    // The visible names in `folder`, from the last listing when the folder is unchanged.
    const std::vector<QByteArray>* names(const QByteArray& folder)
    {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            m_folders.remove(folder);
            return nullptr;
        }
        auto found = m_folders.find(folder);
        if (found != m_folders.end() && found->device == st.st_dev && found->inode == st.st_ino
            && sameTime(found->modified, st.st_mtim) && sameTime(found->changed, st.st_ctim))
            return &found->names;

        DIR* directory = ::opendir(folder.constData());
        if (!directory) {
            m_folders.remove(folder);
            return nullptr;
        }
        ++m_reads;
        Listing listing{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, {}};
        while (const dirent* entry = ::readdir(directory)) {
            // Hidden entries (and "." and "..") are not listed.
            if (entry->d_name[0] != '.')
                listing.names.emplace_back(entry->d_name);
        }
        ::closedir(directory);
        // A folder changed within the last two seconds may change again within the same tick of
        // its clock, unseen: such a listing serves this scan only.
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (st.st_mtim.tv_sec + 2 > now.tv_sec) {
            m_folders.remove(folder);
            m_uncached = std::move(listing.names);
            return &m_uncached;
        }
        return &m_folders.insert(folder, std::move(listing))->names;
    }

    int reads() const { return m_reads; }

private:
    struct Listing {
        dev_t device;
        ino_t inode;
        timespec modified;
        timespec changed;
        std::vector<QByteArray> names;
    };
    QHash<QByteArray, Listing> m_folders;
    std::vector<QByteArray> m_uncached;
    int m_reads = 0;
};

namespace {

// Finds the transcripts below the projects folder: the entries of the folder and of its
// subfolders (linked folders are never entered), ordered by modification time, newest first; the
// budget of entries goes to the newest.
class TranscriptFinder {
public:
    TranscriptFinder(QByteArray containmentPrefix, int projectsDepth, ClaudeTranscriptSessionReader::Listings& listings)
        : m_prefix(std::move(containmentPrefix)), m_projectsDepth(projectsDepth), m_listings(listings)
    {
    }

    void find(const QByteArray& projects)
    {
        std::vector<Entry> entries;
        list(projects, entries);
        // Nothing below the second level can qualify, so only the first level's folders are
        // entered.
        const std::size_t firstLevel = entries.size();
        for (std::size_t i = 0; i < firstLevel; ++i) {
            if (S_ISDIR(entries[i].status.st_mode)) {
                const QByteArray folder = entries[i].path; // `entries` grows below
                list(folder, entries);
            }
        }

        const auto newer = [](const Entry& a, const Entry& b) {
            return newerThan(Candidate{{}, std::int64_t(a.status.st_mtim.tv_sec), a.status.st_mtim.tv_nsec},
                             Candidate{{}, std::int64_t(b.status.st_mtim.tv_sec), b.status.st_mtim.tv_nsec});
        };
        const std::size_t budget =
            std::min<std::size_t>(entries.size(), ClaudeTranscriptSessionReader::kMaxDirectoryEntries);
        std::partial_sort(entries.begin(), entries.begin() + std::ptrdiff_t(budget), entries.end(), newer);
        for (std::size_t i = 0; i < budget; ++i)
            visit(entries[i]);
    }

    std::vector<Candidate> candidates;

private:
    void list(const QByteArray& folder, std::vector<Entry>& entries)
    {
        const std::vector<QByteArray>* names = m_listings.names(folder);
        if (!names)
            return;
        for (const QByteArray& name : *names) {
            Entry entry{folder + '/' + name, name, {}};
            if (::lstat(entry.path.constData(), &entry.status) == 0)
                entries.push_back(std::move(entry));
        }
    }

    void visit(const Entry& entry)
    {
        if (S_ISDIR(entry.status.st_mode))
            return;
        if (!entry.name.endsWith(".jsonl") || entry.name.size() == 6 || !S_ISREG(entry.status.st_mode))
            return;
        const std::optional<QByteArray> resolved = resolvedPath(entry.path);
        if (!resolved || !resolved->startsWith(m_prefix) || componentCount(*resolved) - m_projectsDepth >= 3)
            return;
        candidates.push_back(
            {entry.path, std::int64_t(entry.status.st_mtim.tv_sec), entry.status.st_mtim.tv_nsec});
    }

    QByteArray m_prefix;
    int m_projectsDepth;
    ClaudeTranscriptSessionReader::Listings& m_listings;
};

// Where a transcript's last turn stands, told by its newest conversation record.
enum class TurnState {
    // No prompt yet.
    none,
    // Claude's answer ended it.
    finished,
    // A prompt, a tool's result or an answer that goes on: a turn under way, or cut off.
    underWay,
};

// `ended`: no running Claude Code process holds the session.
std::optional<CodexTaskSnapshot> transcriptTask(const QString& sessionID, const QString& title,
                                                const std::optional<QString>& workingDirectory, std::int64_t activity,
                                                TurnState turn, bool ended)
{
    // A session that ended before it was given any work leaves nothing to show.
    if (ended && turn == TurnState::none)
        return std::nullopt;
    CodexTaskSnapshot task;
    task.id = claudeTaskID(sessionID);
    task.title = title;
    task.phase = CodexTaskPhase::idle;
    task.updatedAtEpochSeconds = std::max<std::int64_t>(activity, 0);
    task.provider = AgentProvider::claude;
    task.isCompletionRead = false;
    task.workingDirectory = workingDirectory;
    // A session whose last turn ended with Claude's answer is finished work, whether its process
    // is still open or long gone; one whose process went in the middle of a turn was cut off
    // before it answered, which stays known as well.
    if (turn == TurnState::finished) {
        task.phase = CodexTaskPhase::complete;
        return task;
    }
    if (ended) {
        task.phase = CodexTaskPhase::error;
        return task;
    }
    // Otherwise it may be running still; its status is known only until the last recorded activity.
    if (activity < AgentTaskObservation::freshnessWindowSeconds)
        task.observation = AgentTaskObservation{0, AgentTaskObservation::freshnessWindowSeconds};
    else
        task.observation = AgentTaskObservation{activity - AgentTaskObservation::freshnessWindowSeconds, activity};
    return task;
}

} // namespace

ClaudeTranscriptSessionReader::ClaudeTranscriptSessionReader(QUrl claudeHomeURL, QSet<QString> excludedWorkingDirectories)
    : m_claudeHomeURL(std::move(claudeHomeURL))
    , m_excludedWorkingDirectories(std::move(excludedWorkingDirectories))
    , m_listings(std::make_shared<Listings>())
{
}

int ClaudeTranscriptSessionReader::folderReads() const
{
    return m_listings->reads();
}

QList<CodexTaskSnapshot> ClaudeTranscriptSessionReader::recentSessions(QSet<QString>* killed) const
{
    if (!m_claudeHomeURL.isLocalFile())
        return {};
    const QByteArray home = QFile::encodeName(m_claudeHomeURL.toLocalFile());
    const QByteArray projects = withTrailingSlash(home) + "projects";
    const std::optional<QByteArray> resolvedHome = resolvedPath(home);
    const std::optional<QByteArray> resolvedProjects = resolvedPath(projects);
    if (!resolvedHome || !resolvedProjects)
        return {};
    // A "projects" link that leads out of the Claude folder is not followed.
    if (!resolvedProjects->startsWith(withTrailingSlash(*resolvedHome)))
        return {};

    TranscriptFinder finder(withTrailingSlash(*resolvedProjects), componentCount(*resolvedProjects), *m_listings);
    finder.find(projects);

    std::vector<Candidate>& candidates = finder.candidates;
    std::stable_sort(candidates.begin(), candidates.end(), newerThan);
    QList<CodexTaskSnapshot> tasks;
    const std::size_t count = std::min<std::size_t>(candidates.size(), kMaxTranscripts);
    const ClaudeRunningSessions running = ClaudeRunningSessions::read(home);
    for (std::size_t i = 0; i < count; ++i) {
        if (auto task = readSessionFile(candidates[i].path, candidates[i].modifiedSeconds, running, killed))
            tasks.push_back(std::move(*task));
    }
    sortClaudeTasks(tasks);
    return tasks;
}

std::optional<QByteArray> ClaudeTranscriptSessionReader::readTail(const QString& path)
{
    struct stat st {};
    const FileDescriptor fd(openRegularFile(QFile::encodeName(path), st));
    if (!fd.isOpen())
        return std::nullopt;
    std::optional<Tail> tail = readTailOf(fd.get());
    if (!tail)
        return std::nullopt;
    return std::move(tail->bytes);
}

std::optional<CodexTaskSnapshot> ClaudeTranscriptSessionReader::readSession(const QString& path,
                                                                            std::int64_t modifiedAtEpochSeconds) const
{
    const ClaudeRunningSessions running = m_claudeHomeURL.isLocalFile()
        ? ClaudeRunningSessions::read(QFile::encodeName(m_claudeHomeURL.toLocalFile()))
        : ClaudeRunningSessions{};
    return readSessionFile(QFile::encodeName(path), modifiedAtEpochSeconds, running);
}

std::optional<CodexTaskSnapshot> ClaudeTranscriptSessionReader::readSessionFile(const QByteArray& path,
                                                                                std::int64_t modifiedAtEpochSeconds,
                                                                                const ClaudeRunningSessions& running,
                                                                                QSet<QString>* killed) const
{
    struct stat st {};
    const FileDescriptor fd(openRegularFile(path, st));
    if (!fd.isOpen())
        return std::nullopt;
    const std::optional<Tail> tail = readTailOf(fd.get());
    if (!tail)
        return std::nullopt;

    // The records in file order: those of the head, then those of the tail. A head line that
    // starts inside the tail is the same record as one of the tail's (or a cut-off copy of it);
    // reading it again could change nothing, so it is left out.
    std::vector<LineSpan> lines;
    QByteArray head;
    if (tail->offset > 0) {
        head = readAt(fd.get(), 0, kChunkBytes).value_or(QByteArray());
        std::vector<LineSpan> headLines;
        std::vector<qint64> starts;
        splitLines(head, 0, headLines, &starts);
        for (std::size_t i = 0; i < headLines.size(); ++i) {
            if (starts[i] < tail->offset)
                lines.push_back(headLines[i]);
        }
    }
    splitLines(tail->bytes, tail->offset, lines, nullptr);

    std::optional<QString> sessionID;
    std::optional<QString> workingDirectory;
    std::optional<QString> customTitle;
    std::optional<QString> summary;
    std::optional<std::int64_t> time;
    // From the session's newest conversation record: whether it is Claude's answer that ended the
    // turn (a later prompt, tool result or interruption is a turn under way or cut off). The
    // records of commands the user ran afterwards, such as /exit, are no new turn.
    std::optional<TurnState> turn;
    bool anyRecord = false;

    // Newest records first: every value comes from the latest record that carries it.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->size > kMaxLineBytes)
            continue;
        const std::optional<TranscriptMetadata> record = decodeMetadata(*line);
        if (!record)
            continue;
        const bool isCustomTitle = record->type == u"custom-title";
        const bool isSummary = record->type == u"summary";
        if (!record->sessionID && !record->cwd && !isCustomTitle && !isSummary)
            continue;
        anyRecord = true;
        if (record->sessionID) {
            const std::optional<QString> sanitized = sanitizedClaudeSessionID(*record->sessionID);
            if (!sessionID)
                sessionID = sanitized;
            else if (sanitized != sessionID)
                // A record of another session, such as one a resumed session copied.
                continue;
        }
        if (!workingDirectory && record->cwd)
            workingDirectory = record->cwd;
        if (!customTitle && isCustomTitle)
            customTitle = cleanedClaudeTitle(record->customTitle);
        if (!summary && isSummary)
            summary = cleanedClaudeTitle(record->summary);
        if (!time && record->timestamp)
            time = parseTimestamp(*record->timestamp);
        if (!turn && ((record->type == u"user" && !record->isCommandRecord) || record->type == u"assistant"))
            turn = record->type == u"assistant" && record->stopReason == u"end_turn" ? TurnState::finished
                                                                                   : TurnState::underWay;
    }
    if (!anyRecord)
        return std::nullopt;
    if (!sessionID) {
        QString fileName = QFile::decodeName(path.sliced(path.lastIndexOf('/') + 1));
        if (const qsizetype dot = fileName.lastIndexOf(u'.'); dot > 0)
            fileName.truncate(dot);
        sessionID = sanitizedClaudeSessionID(fileName);
        if (!sessionID)
            return std::nullopt;
    }
    if (workingDirectory && m_excludedWorkingDirectories.contains(*workingDirectory))
        return std::nullopt;
    const std::int64_t activity = time.value_or(modifiedAtEpochSeconds);
    const QString title = customTitle ? *customTitle : summary ? *summary : claudeProjectTitle(workingDirectory);
    const bool gone = !running.mayHold(*sessionID);
    if (killed && running.wasLeftBehind(*sessionID))
        killed->insert(*sessionID);
    return transcriptTask(*sessionID, title, workingDirectory, activity, turn.value_or(TurnState::none), gone);
}

} // namespace velmora
