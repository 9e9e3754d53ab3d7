#pragma once

// Real files for the Codex readers: rollout logs and state databases made the way the Codex agent
// makes them.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace velmora::testing {

inline void writeBytes(const QString& path, const QByteArray& bytes, bool append = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray taskEventLine(const char* type)
{
    return QByteArray(R"({"timestamp":"2025-06-01T10:00:00.000Z","type":"event_msg","payload":{"type":")") + type
        + R"("}})";
}

inline QByteArray finalAnswerLine(const QByteArray& id, const QByteArray& text,
                                  const QByteArray& timestamp = "2025-06-01T10:00:05.250Z")
{
    return R"({"timestamp":")" + timestamp + R"(","type":"response_item","payload":{"type":"message","role":"assistant",)"
        + R"("phase":"final_answer","id":")" + id + R"(","content":[{"type":"output_text","text":")" + text + R"("}]}})";
}

// A noise line of about `bytes` bytes that is neither a task event nor an answer.
inline QByteArray noiseLine(qsizetype bytes)
{
    const QByteArray head = R"({"timestamp":"2025-06-01T10:00:01.000Z","type":"response_item","payload":{"type":"reasoning","text":")";
    const QByteArray tail = R"("}})";
    return head + QByteArray(std::max<qsizetype>(0, bytes - head.size() - tail.size()), 'x') + tail;
}

// The `threads` table of the Codex state database ("state_5.sqlite"), with the columns the readers use.
inline constexpr char kThreadsTableSchema[] = R"(
CREATE TABLE threads (
    id TEXT PRIMARY KEY,
    rollout_path TEXT NOT NULL,
    created_at INTEGER NOT NULL DEFAULT 0,
    updated_at INTEGER NOT NULL,
    source TEXT NOT NULL,
    cwd TEXT NOT NULL,
    title TEXT NOT NULL,
    archived INTEGER NOT NULL DEFAULT 0,
    preview TEXT NOT NULL DEFAULT '',
    name TEXT
);)";

// Executes SQL on a database file (created when missing); fails the test on an error.
inline void execSql(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

} // namespace velmora::testing
