#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// One activity event of an agent tool's hook: which session of which tool, in which folder, in
// which phase, whether the session ended. The tool's raw session identifier is not kept.
struct AgentActivityEvent {
    AgentActivityIntegration integration = AgentActivityIntegration::cursor;
    // Lower-case hexadecimal SHA-256 of the session identifier's UTF-8 bytes.
    QString sessionKey;
    QString projectName;
    std::optional<QString> workingDirectory;
    CodexTaskPhase phase = CodexTaskPhase::idle;
    // Whole seconds since 1970 at which the listener received the event.
    std::int64_t receivedAt = 0;
    bool ended = false;
    // False only for heartbeats, which carry no phase of their own (their phase holds idle).
    bool phaseBearing = true;

    static constexpr qsizetype kMaxPayloadBytes = 1'048'576;
    static constexpr qsizetype kMaxSessionIdentifierBytes = 512;
    static constexpr qsizetype kMaxWorkingDirectoryBytes = 4'096;
    static constexpr qsizetype kMaxProjectNameCharacters = 72;

    // The event of a hook payload, or none when the payload is not such an event. Kimi, Qwen,
    // MiniMax, TRAE, CodeBuddy and Qoder post the common shape; Cursor, Antigravity and OpenCode
    // are read by fromCustomPayload(); Claude Code's callbacks are never events of this kind.
    // `eventName` is the request's event header (Antigravity only). Pure apart from reading the
    // application language for the title of a session without a folder.
    static std::optional<AgentActivityEvent> fromPayload(QByteArrayView payload, AgentActivityIntegration integration,
                                                         std::int64_t receivedAt, const QSet<QString>& homeDirectories,
                                                         const std::optional<QString>& eventName = std::nullopt);
    // Cursor, Antigravity and OpenCode; none for every other integration.
    static std::optional<AgentActivityEvent> fromCustomPayload(QByteArrayView payload,
                                                               AgentActivityIntegration integration,
                                                               std::int64_t receivedAt,
                                                               const QSet<QString>& homeDirectories,
                                                               const std::optional<QString>& eventName = std::nullopt);

    // An absolute path of at most 4,096 UTF-8 bytes without control or format characters, with
    // "." and ".." components resolved lexically; none otherwise.
    static std::optional<QString> normalizedWorkingDirectory(QStringView path);

    // The task: "<integration>:<sessionKey>", fresh for 60 s from its arrival.
    CodexTaskSnapshot taskSnapshot() const;

    friend bool operator==(const AgentActivityEvent&, const AgentActivityEvent&) = default;
};

} // namespace velmora
