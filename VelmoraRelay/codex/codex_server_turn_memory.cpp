#include "VelmoraRelay/codex/codex_server_turn_memory.h"

#include "VelmoraRelay/codex/codex_json_access.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/logger.h"

#include <boost/json.hpp>

#include <QStringList>

#include <algorithm>
#include <cerrno>

namespace velmora {

namespace {

const QLoggingCategory& memoryLog() { return logCategory("velmora.codex"); }

CodexServerTurns turnsFrom(const boost::json::object& entry)
{
    CodexServerTurns turns;
    if (const boost::json::array* running = codex_json::arrayMember(entry, "running")) {
        for (const boost::json::value& id : *running)
            if (id.is_string() && !id.as_string().empty())
                turns.running.insert(codex_json::toQString(id.as_string()));
    }
    if (const boost::json::array* ended = codex_json::arrayMember(entry, "ended")) {
        for (const boost::json::value& item : *ended) {
            if (!item.is_object())
                continue;
            const std::optional<QString> id = codex_json::stringMember(item.as_object(), "thread");
            const std::optional<std::int64_t> offset = codex_json::integerMember(item.as_object(), "offset");
            if (id && !id->isEmpty() && offset && *offset >= 0)
                turns.ended.insert(*id, std::uint64_t(*offset));
        }
    }
    return turns;
}

QStringList sorted(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

CodexServerTurnMemory::CodexServerTurnMemory(QString path)
    : m_path(std::move(path))
{
}

QString CodexServerTurnMemory::standardPath()
{
    return AppPaths::applicationSupportDirectory() + QStringLiteral("/codex-server-turns.json");
}

CodexServerTurns CodexServerTurnMemory::turns(const QString& stateDatabasePath)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_databases.value(stateDatabasePath);
}

void CodexServerTurnMemory::remember(const QString& stateDatabasePath, const QSet<QString>& listed,
                                     const CodexServerTurns& turns)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    CodexServerTurns stored = m_databases.value(stateDatabasePath);
    const CodexServerTurns before = stored;
    for (const QString& id : listed) {
        if (turns.running.contains(id))
            stored.running.insert(id);
        else
            stored.running.remove(id);
        if (const auto ended = turns.ended.constFind(id); ended != turns.ended.cend())
            stored.ended.insert(id, ended.value());
        else
            stored.ended.remove(id);
    }
    if (stored == before)
        return;
    if (stored.running.isEmpty() && stored.ended.isEmpty())
        m_databases.remove(stateDatabasePath);
    else
        m_databases.insert(stateDatabasePath, stored);
    saveLocked();
}

void CodexServerTurnMemory::loadLocked()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // A copy a killed write left beside the file is of no use any more.
    (void)removeAbandonedCopies(m_path);
    const Expected<QByteArray> bytes = readFile(m_path, kByteLimit);
    if (!bytes) {
        if (bytes.error().code != ENOENT)
            log(memoryLog(), LogLevel::Warning,
                {{QStringLiteral("event"), "serverTurnMemoryUnreadable"}, {QStringLiteral("error"), bytes.error().message}});
        return;
    }
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object())
        return;
    const boost::json::array* databases = codex_json::arrayMember(parsed->as_object(), "databases");
    if (!databases)
        return;
    for (const boost::json::value& entry : *databases) {
        if (!entry.is_object())
            continue;
        const std::optional<QString> database = codex_json::stringMember(entry.as_object(), "stateDatabase");
        if (!database || database->isEmpty())
            continue;
        CodexServerTurns turns = turnsFrom(entry.as_object());
        if (!turns.running.isEmpty() || !turns.ended.isEmpty())
            m_databases.insert(*database, std::move(turns));
    }
}

void CodexServerTurnMemory::saveLocked()
{
    boost::json::array databases;
    for (const QString& database : sorted(m_databases.keys())) {
        const CodexServerTurns& turns = m_databases[database];
        boost::json::array running;
        for (const QString& id : sorted(turns.running.values()))
            running.emplace_back(json::makeString(id));
        boost::json::array ended;
        for (const QString& id : sorted(turns.ended.keys()))
            ended.emplace_back(boost::json::object{{"thread", json::makeString(id)}, {"offset", turns.ended.value(id)}});
        databases.emplace_back(boost::json::object{
            {"stateDatabase", json::makeString(database)}, {"running", std::move(running)}, {"ended", std::move(ended)}});
    }
    const Expected<QByteArray> bytes = json::write(boost::json::object{{"databases", std::move(databases)}});
    if (!bytes)
        return;
    AtomicWriteOptions options;
    options.createParentDirectories = true;
    if (const Expected<void> written = writeFileAtomically(m_path, *bytes, options); !written)
        log(memoryLog(), LogLevel::Warning,
            {{QStringLiteral("event"), "serverTurnMemoryNotWritten"}, {QStringLiteral("error"), written.error().message}});
}

} // namespace velmora
