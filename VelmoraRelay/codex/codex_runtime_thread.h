#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>

namespace boost::json {
class array;
class object;
} // namespace boost::json

namespace velmora {

// What may have started a thread the task lists show, as the state database's `source` column and
// the app-server's "sourceKinds" name it: the interactive CLI, an editor, a `codex exec` run (a
// script's or a terminal's finished run is work the user wants to see as much as an interactive
// one) and a client of the app-server. Sub-agents' threads are left out: they belong to another.
inline constexpr const char* kListedThreadSourceKinds[] = {"cli", "vscode", "exec", "appServer"};

// Asked before each step of a long read; true means stop.
using CancellationCheck = std::function<bool()>;

// The newest final answer of a Codex thread.
struct CodexFinalResponse {
    QString id;   // id of the answer message
    QString text; // trimmed of surrounding white space and line breaks
    std::int64_t completedAtEpochSeconds = 0; // 0 when the source gave no usable time

    bool operator==(const CodexFinalResponse&) const = default;

    // ---- reading rollout files (codex_rollout.cpp) ----

    // The answer one rollout line carries (a "response_item" assistant message of phase
    // "final_answer" with text), or none.
    static std::optional<CodexFinalResponse> fromRolloutLine(QByteArrayView line);
    // Whole epoch seconds (truncated toward zero) of an internet date-time with or without
    // fractional seconds, or none.
    static std::optional<std::int64_t> rolloutTimestampSeconds(QStringView text);
    // The newest answer within the last `tailBytes` bytes of the file (the whole file when
    // `readWholeFile` is set). Lines above 1 MiB are skipped unless the whole file is read.
    static std::optional<CodexFinalResponse> latestFinalResponse(const QString& rolloutPath, std::uint64_t tailBytes,
                                                                 bool readWholeFile,
                                                                 const CancellationCheck& isCancelled = {});
};

size_t qHash(const CodexFinalResponse& response, size_t seed = 0) noexcept;

// One Codex thread as the app-server or the session state reports it.
struct CodexRuntimeThread {
    std::optional<std::int64_t> startedAtEpochSeconds;
    QString id;
    QString title;
    // "active", "systemError", "notLoaded", ... compared exactly.
    QString statusType;
    QSet<QString> activeFlags;
    std::int64_t updatedAtEpochSeconds = 0;
    std::optional<CodexFinalResponse> latestFinalResponse;
    std::optional<QString> workingDirectory;

    bool operator==(const CodexRuntimeThread&) const = default;

    // A thread object of the app-server ("thread/list" data, "thread/read" thread); none when it
    // has no string "id". `nowEpochSeconds` stands in for a missing "updatedAt".
    static std::optional<CodexRuntimeThread> fromAppServerThread(const boost::json::object& thread,
                                                                 std::int64_t nowEpochSeconds);
    // The newest final answer in the app-server's turn objects: walking turns and their items
    // from the last, the first "agentMessage" item of phase "final_answer" with non-blank text.
    static std::optional<CodexFinalResponse> latestFinalAnswer(const boost::json::array& turns,
                                                               std::int64_t fallbackCompletedAt);
};

size_t qHash(const CodexRuntimeThread& thread, size_t seed = 0) noexcept;

} // namespace velmora
