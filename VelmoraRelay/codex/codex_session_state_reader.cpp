#include "VelmoraRelay/codex/codex_session_state_reader.h"

#include "VelmoraRelay/codex/codex_json_access.h"
#include "VelmoraRelay/codex/regular_file_reader.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/sqlite_library.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json/value.hpp>

#include <QDir>
#include <QFile>


#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace velmora {

namespace {

constexpr int kMaxWorktreeTitles = 8;
constexpr qsizetype kWorktreeTitleCharacters = 240;
constexpr qsizetype kPinnedTitleCharacters = 72;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite().sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite().sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement prepare(sqlite3* db, const QByteArray& sql)
{
    const SqliteFunctions& sqliteApi = sqlite();
    sqlite3_stmt* statement = nullptr;
    if (sqliteApi.sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqliteApi.sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// Resets the statement, binds `text` to parameter 1 and steps once; true for a returned row.
bool stepWithText(sqlite3_stmt* statement, const QString& text)
{
    const SqliteFunctions& sqliteApi = sqlite();
    sqliteApi.sqlite3_reset(statement);
    sqliteApi.sqlite3_clear_bindings(statement);
    const QByteArray utf8 = text.toUtf8();
    if (sqliteApi.sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        return false;
    return sqliteApi.sqlite3_step(statement) == SQLITE_ROW;
}

bool isNull(sqlite3_stmt* statement, int column)
{
    return sqlite().sqlite3_column_type(statement, column) == SQLITE_NULL;
}

QString columnText(sqlite3_stmt* statement, int column)
{
    const SqliteFunctions& sqliteApi = sqlite();
    const auto* text = reinterpret_cast<const char*>(sqliteApi.sqlite3_column_text(statement, column));
    const int bytes = sqliteApi.sqlite3_column_bytes(statement, column);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

QSet<QString> threadsColumns(sqlite3* db)
{
    QSet<QString> columns;
    Statement statement = prepare(db, "PRAGMA table_info(threads)");
    if (!statement)
        return columns;
    while (sqlite().sqlite3_step(statement.get()) == SQLITE_ROW)
        columns.insert(columnText(statement.get(), 1));
    return columns;
}

// One read transaction around a pass of lookups: the database's shared lock is taken once for the
// pass instead of once per statement step.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db)
        : m_db(db), m_open(sqlite().sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
    }
    ~ReadTransaction()
    {
        if (m_open)
            sqlite().sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
    bool m_open;
};

// The path with symbolic links resolved and standardized; as far as it cannot be resolved (a
// missing file), standardized only.
QString resolvedStandardPath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (::realpath(native.constData(), resolved))
        return QFile::decodeName(resolved);
    return QDir::cleanPath(path);
}

// Strict percent-decoding: every '%' must start two hexadecimal digits and the result must be
// UTF-8. None otherwise.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            out.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hex(utf8[i + 1]);
        const int low = hex(utf8[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    QString decoded = QString::fromUtf8(out);
    if (decoded.toUtf8() != out) // not UTF-8 (invalid sequences were replaced)
        return std::nullopt;
    return decoded;
}

std::optional<QStringList> stringList(const boost::json::value* value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList out;
    for (const boost::json::value& element : value->get_array()) {
        if (!element.is_string())
            return std::nullopt;
        out.append(codex_json::toQString(element.get_string()));
    }
    return out;
}

} // namespace

CodexSessionStateReader::CodexSessionStateReader(const QString& codexHome)
    : m_stateDatabasePath(QDir(codexHome).filePath(QStringLiteral("state_5.sqlite")))
    , m_globalStatePath(QDir(codexHome).filePath(QStringLiteral(".codex-global-state.json")))
{
}

sqlite3* CodexSessionStateReader::openDatabase() const
{
    // SQLite's own open blocks on a FIFO and follows links: the database and the log files SQLite
    // opens next to it must be regular files, checked the way the rollout files are.
    if (!RegularFileReader::open(m_stateDatabasePath))
        return nullptr;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray companion = QFile::encodeName(m_stateDatabasePath + QLatin1String(suffix));
        struct stat st {};
        if (::lstat(companion.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return nullptr;
    }
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(m_stateDatabasePath);
    if (sqlite().sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                 nullptr)
        != SQLITE_OK) {
        if (db)
            sqlite().sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool CodexSessionStateReader::threadsTableHasCwdColumn(sqlite3* database)
{
    Statement statement = prepare(database, "PRAGMA table_info(threads)");
    if (!statement)
        return false;
    while (sqlite().sqlite3_step(statement.get()) == SQLITE_ROW) {
        if (columnText(statement.get(), 1) == QLatin1String("cwd"))
            return true;
    }
    return false;
}

QHash<QString, QString> CodexSessionStateReader::rolloutPaths(const QStringList& threadIDs) const
{
    QHash<QString, QString> paths;
    Database db(openDatabase());
    if (!db)
        return paths;
    Statement statement = prepare(db.get(), "SELECT rollout_path FROM threads WHERE id = ? LIMIT 1");
    if (!statement)
        return paths;
    const ReadTransaction transaction(db.get());
    for (const QString& id : threadIDs) {
        if (stepWithText(statement.get(), id) && !isNull(statement.get(), 0))
            paths.insert(id, columnText(statement.get(), 0));
    }
    return paths;
}

std::optional<QMap<QString, CodexSessionStateReader::WorktreeTitles>> CodexSessionStateReader::threadTitles(
    const QSet<QString>& worktreePaths, const CancellationCheck& isCancelled) const
{
    if (worktreePaths.isEmpty())
        return QMap<QString, WorktreeTitles>();
    Database db(openDatabase());
    if (!db)
        return std::nullopt;
    const QSet<QString> columns = threadsColumns(db.get());
    if (!columns.contains(QStringLiteral("cwd")) || !columns.contains(QStringLiteral("title")))
        return std::nullopt;

    const QByteArray titleExpression =
        columns.contains(QStringLiteral("name")) ? "COALESCE(NULLIF(name, ''), title)" : "title";
    const bool countsRunning = columns.contains(QStringLiteral("rollout_path")) && columns.contains(QStringLiteral("archived"));
    const QByteArray third = countsRunning ? "rollout_path" : "NULL";
    const QByteArray fourth = countsRunning ? "archived" : "NULL";
    Statement statement =
        prepare(db.get(), "SELECT cwd, " + titleExpression + ", " + third + ", " + fourth + " FROM threads ORDER BY id");
    if (!statement)
        return std::nullopt;

    QMap<QString, WorktreeTitles> result;
    // Many threads share a folder: each folder is resolved once per pass.
    QHash<QString, QString> resolvedFolders;
    int code = SQLITE_DONE;
    for (;;) {
        if (isCancelled && isCancelled())
            return std::nullopt;
        code = sqlite().sqlite3_step(statement.get());
        if (code != SQLITE_ROW)
            break;
        sqlite3_stmt* row = statement.get();
        if (isNull(row, 0))
            continue;
        const QString cwd = columnText(row, 0);
        if (!cwd.startsWith(QLatin1Char('/')))
            continue;
        auto resolved = resolvedFolders.constFind(cwd);
        if (resolved == resolvedFolders.cend())
            resolved = resolvedFolders.insert(cwd, resolvedStandardPath(cwd));
        const QString& normalized = resolved.value();
        if (!worktreePaths.contains(normalized))
            continue;

        auto it = result.find(normalized);
        if (it == result.end()) {
            WorktreeTitles fresh;
            if (countsRunning)
                fresh.activeTaskCount = 0;
            it = result.insert(normalized, fresh);
        }
        WorktreeTitles& titles = it.value();
        titles.count += 1;
        if (titles.titles.size() < kMaxWorktreeTitles) {
            const QString title = isNull(row, 1) ? QString() : columnText(row, 1).trimmed();
            titles.titles.append(title.isEmpty() ? QStringLiteral("Untitled Codex task")
                                                 : prefixGraphemes(title, kWorktreeTitleCharacters));
        }
        if (titles.activeTaskCount && sqlite().sqlite3_column_int64(row, 3) == 0 && !isNull(row, 2)) {
            if (codex_rollout_lifecycle::lastLifecycle(columnText(row, 2), isCancelled) == CodexRolloutLifecycle::active)
                *titles.activeTaskCount += 1;
        }
    }
    if (code != SQLITE_DONE)
        return std::nullopt;
    return result;
}

std::optional<QStringList> CodexSessionStateReader::pinnedThreadIDs() const
{
    const Expected<QByteArray> bytes = readFile(m_globalStatePath, kGlobalStateByteLimit);
    if (!bytes)
        return std::nullopt;
    json::ParseOptions options;
    options.maxDepth = 512;
    auto parsed = json::parse(*bytes, options);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const boost::json::object& root = parsed->get_object();
    const std::optional<QStringList> pinned = stringList(codex_json::member(root, "pinned-thread-ids"));
    if (!pinned)
        return std::nullopt;
    const QSet<QString> pinnedSet(pinned->cbegin(), pinned->cend());

    QStringList result;
    if (const boost::json::object* atoms = codex_json::objectMember(root, "electron-persisted-atom-state")) {
        static const QString kClientIDPrefix = QStringLiteral("thread-client-id-v1:");
        static const QString kLocalPrefix = QStringLiteral("local:");
        static const QString kSidebarPrefix = QStringLiteral("codex:thread:local:");
        QHash<QString, QString> localIDs;
        for (const auto& entry : *atoms) {
            const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
            if (!key.startsWith(kClientIDPrefix) || !entry.value().is_string())
                continue;
            const std::optional<QString> decoded = percentDecoded(key.mid(kClientIDPrefix.size()));
            if (!decoded || !decoded->startsWith(kLocalPrefix))
                continue;
            localIDs.insert(decoded->mid(kLocalPrefix.size()), codex_json::toQString(entry.value().get_string()));
        }
        const QStringList order =
            stringList(codex_json::member(*atoms, "unified-sidebar-pinned-order-v1")).value_or(QStringList());
        for (const QString& item : order) {
            if (!item.startsWith(kSidebarPrefix))
                continue;
            QString id = item.mid(kSidebarPrefix.size());
            if (auto mapped = localIDs.constFind(id); mapped != localIDs.cend())
                id = mapped.value();
            if (!pinnedSet.contains(id))
                continue;
            result.removeAll(id);
            result.append(id);
        }
    }
    for (const QString& id : *pinned) {
        if (!result.contains(id))
            result.append(id);
    }
    return result;
}

QList<CodexRuntimeThread> CodexSessionStateReader::pinnedThreads(int limit) const
{
    QList<CodexRuntimeThread> threads;
    if (limit <= 0)
        return threads;
    const std::optional<QStringList> ids = pinnedThreadIDs();
    if (!ids)
        return threads;
    Database db(openDatabase());
    if (!db)
        return threads;
    const QByteArray fifth = threadsTableHasCwdColumn(db.get()) ? "cwd" : "NULL";
    const QByteArray sql = "SELECT\n"
                           "    COALESCE(NULLIF(name, ''), NULLIF(title, ''), NULLIF(preview, ''), 'Codex task'),\n"
                           "    updated_at,\n"
                           "    archived,\n"
                           "    source,\n"
                           "    "
        + fifth
        + "\n"
          "FROM threads\n"
          "WHERE id = ?\n"
          "LIMIT 1";
    Statement statement = prepare(db.get(), sql);
    if (!statement)
        return threads;
    for (const QString& id : *ids) {
        if (threads.size() >= limit)
            break;
        if (!stepWithText(statement.get(), id))
            continue;
        sqlite3_stmt* row = statement.get();
        if (isNull(row, 0) || isNull(row, 3) || sqlite().sqlite3_column_int64(row, 2) != 0)
            continue;
        const QString source = columnText(row, 3);
        if (std::none_of(std::begin(kListedThreadSourceKinds), std::end(kListedThreadSourceKinds),
                         [&source](const char* kind) { return source == QLatin1String(kind); }))
            continue;
        CodexRuntimeThread thread;
        thread.id = id;
        thread.title = prefixGraphemes(columnText(row, 0), kPinnedTitleCharacters);
        thread.statusType = QStringLiteral("notLoaded");
        thread.updatedAtEpochSeconds = sqlite().sqlite3_column_int64(row, 1);
        if (!isNull(row, 4))
            thread.workingDirectory = columnText(row, 4);
        threads.append(thread);
    }
    return threads;
}

QList<CodexRuntimeThread> CodexSessionStateReader::lifecycleStates(const QList<CodexRuntimeThread>& threads,
                                                                   const CancellationCheck& isCancelled)
{
    if (threads.isEmpty())
        return threads;
    restoreServerTurns();
    QStringList ids;
    ids.reserve(threads.size());
    for (const CodexRuntimeThread& thread : threads)
        ids.append(thread.id);
    const QHash<QString, QString> paths = rolloutPaths(ids);

    const QSet<QString> listed(ids.cbegin(), ids.cend());
    for (auto it = m_lifecycleCursors.begin(); it != m_lifecycleCursors.end();) {
        if (listed.contains(it.key()) || m_endedTurnThreads.contains(it.key()))
            ++it;
        else
            it = m_lifecycleCursors.erase(it);
    }

    QList<CodexRuntimeThread> result;
    result.reserve(threads.size());
    bool cancelled = false;
    for (const CodexRuntimeThread& thread : threads) {
        if (!cancelled && isCancelled && isCancelled())
            cancelled = true;
        if (cancelled) {
            result.append(thread);
            continue;
        }
        bool serverLostTurn = false;
        if (thread.statusType == QLatin1String("active")) {
            m_serverRunThreads.insert(thread.id);
            m_endedTurnThreads.remove(thread.id);
        } else if (thread.statusType == QLatin1String("notLoaded")) {
            serverLostTurn = m_serverRunThreads.remove(thread.id);
        } else {
            // Loaded and not running: the server knows the thread and ran no turn of it.
            m_serverRunThreads.remove(thread.id);
            m_endedTurnThreads.remove(thread.id);
        }
        const auto path = paths.constFind(thread.id);
        if (thread.statusType != QLatin1String("notLoaded") || path == paths.cend()) {
            result.append(thread);
            continue;
        }
        std::optional<CodexRolloutLifecycleCursor> previous;
        if (auto stored = m_lifecycleCursors.constFind(thread.id); stored != m_lifecycleCursors.cend())
            previous = stored.value();
        std::optional<CodexRolloutLifecycleCursor> cursor = CodexRolloutLifecycleCursor::advanced(previous, path.value());
        if (!cursor) {
            m_lifecycleCursors.remove(thread.id);
            result.append(thread);
            continue;
        }
        if (serverLostTurn) {
            // What the rollout says so far is the turn that ended with its server.
            m_endedTurnThreads.insert(thread.id);
            if (cursor->lifecycle == CodexRolloutLifecycle::active)
                cursor->lifecycle = CodexRolloutLifecycle::inactive;
        } else if (m_endedTurnThreads.contains(thread.id) && cursor->lifecycle == CodexRolloutLifecycle::active) {
            // A turn started since: someone runs the thread again.
            m_endedTurnThreads.remove(thread.id);
        }
        m_lifecycleCursors.insert(thread.id, *cursor);
        CodexRuntimeThread corrected = thread;
        if (cursor->lifecycle) {
            corrected.statusType =
                *cursor->lifecycle == CodexRolloutLifecycle::active ? QStringLiteral("active") : QStringLiteral("notLoaded");
            corrected.startedAtEpochSeconds.reset();
        }
        result.append(corrected);
    }
    if (!cancelled)
        saveServerTurns(listed);
    return result;
}

void CodexSessionStateReader::rememberServerTurnsIn(std::shared_ptr<CodexServerTurnMemory> memory)
{
    m_serverTurnMemory = std::move(memory);
    m_restoredServerTurns = false;
}

void CodexSessionStateReader::restoreServerTurns()
{
    if (!m_serverTurnMemory || m_restoredServerTurns)
        return;
    m_restoredServerTurns = true;
    const CodexServerTurns turns = m_serverTurnMemory->turns(m_stateDatabasePath);
    m_serverRunThreads.unite(turns.running);
    for (auto it = turns.ended.cbegin(); it != turns.ended.cend(); ++it) {
        if (m_endedTurnThreads.contains(it.key()) || m_serverRunThreads.contains(it.key()))
            continue;
        // The turn's end as it was found: read on from there, a task event after it counts.
        CodexRolloutLifecycleCursor cursor;
        cursor.byteOffset = it.value();
        cursor.lifecycle = CodexRolloutLifecycle::inactive;
        m_endedTurnThreads.insert(it.key());
        m_lifecycleCursors.insert(it.key(), cursor);
    }
}

void CodexSessionStateReader::saveServerTurns(const QSet<QString>& listed) const
{
    if (!m_serverTurnMemory)
        return;
    CodexServerTurns turns;
    turns.running = m_serverRunThreads;
    for (const QString& id : m_endedTurnThreads) {
        const auto cursor = m_lifecycleCursors.constFind(id);
        if (cursor == m_lifecycleCursors.cend())
            continue;
        // Offset of the first byte not yet part of a whole line.
        const auto pending = std::uint64_t(cursor->pendingLine.size());
        turns.ended.insert(id, cursor->byteOffset >= pending ? cursor->byteOffset - pending : 0);
    }
    QSet<QString> known = listed;
    known.unite(m_endedTurnThreads);
    m_serverTurnMemory->remember(m_stateDatabasePath, known, turns);
}

void CodexSessionStateReader::carryServerTurns(const CodexSessionStateReader& earlier)
{
    if (earlier.m_stateDatabasePath != m_stateDatabasePath)
        return;
    if (!m_serverTurnMemory)
        m_serverTurnMemory = earlier.m_serverTurnMemory;
    m_serverRunThreads.unite(earlier.m_serverRunThreads);
    for (const QString& id : earlier.m_endedTurnThreads) {
        const auto cursor = earlier.m_lifecycleCursors.constFind(id);
        if (cursor == earlier.m_lifecycleCursors.cend())
            continue;
        m_endedTurnThreads.insert(id);
        m_lifecycleCursors.insert(id, *cursor);
    }
}

QHash<QString, CodexFinalResponse> CodexSessionStateReader::finalResponses(const QStringList& threadIDs,
                                                                           std::uint64_t tailByteBudget,
                                                                           bool readsWholeFile,
                                                                           const CancellationCheck& isCancelled) const
{
    QHash<QString, CodexFinalResponse> answers;
    const QHash<QString, QString> paths = rolloutPaths(threadIDs);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        if (isCancelled && isCancelled())
            return answers;
        if (auto answer = CodexFinalResponse::latestFinalResponse(it.value(), tailByteBudget, readsWholeFile, isCancelled))
            answers.insert(it.key(), *answer);
    }
    return answers;
}

} // namespace velmora
