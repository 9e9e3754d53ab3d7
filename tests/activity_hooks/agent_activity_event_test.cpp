#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/platform/crypto.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using I = AgentActivityIntegration;
using P = CodexTaskPhase;
constexpr std::int64_t kReceived = 1'700'000'000;
const QSet<QString> kHomes{QStringLiteral("/home/me"), QStringLiteral("/Users/me")};

std::optional<AgentActivityEvent> eventOf(I integration, const QByteArray& json,
                                          const std::optional<QString>& eventName = std::nullopt)
{
    return AgentActivityEvent::fromPayload(json, integration, kReceived, kHomes, eventName);
}

TEST(AgentActivityEventTest, CommonShapePhases)
{
    struct Case {
        I integration;
        QByteArray fields;
        std::optional<P> phase; // none: no event
        bool ended = false;
        bool phaseBearing = true;
    };
    const QList<Case> cases = {
        {I::kimi, R"("hook_event_name":"SessionHeartbeat")", P::idle, false, false},
        {I::kimi, R"("hook_event_name":"SessionEnd")", P::idle, true},
        {I::kimi, R"("hook_event_name":"TurnStarted")", P::thinking},
        {I::kimi, R"("hook_event_name":"PermissionResult")", P::thinking},
        {I::kimi, R"("hook_event_name":"Interrupt")", P::idle},
        {I::kimi, R"("hook_event_name":"StopFailure")", P::error},
        {I::codebuddy, R"("hook_event_name":"StopFailure")", std::nullopt},
        {I::qwen, R"("hook_event_name":"SubagentStart")", std::nullopt},
        {I::qwen, R"("hook_event_name":"PreToolUse","agent_id":"sub-1")", std::nullopt},
        {I::qwen, R"("hook_event_name":"PreToolUse","agent_id":"")", P::thinking},
        {I::minimax, R"("hook_event_name":"PermissionRequest")", P::requiresInput},
        {I::trae, R"("hook_event_name":"Notification","notification_type":"browser_interaction")", P::requiresInput},
        {I::trae, R"("hook_event_name":"Notification","notification_type":"idle_prompt")", P::idle},
        {I::trae, R"("hook_event_name":"Notification","notification_type":"agent_completed")", std::nullopt},
        {I::trae, R"("hook_event_name":"Notification")", std::nullopt},
        {I::qoder, R"("hook_event_name":"Stop","background_tasks":[{"status":"done"}])", P::idle},
        {I::qoder, R"("hook_event_name":"Stop","background_tasks":[{"status":"done"},{"status":"pending"}])", P::thinking},
        {I::qoder, R"("hook_event_name":"Stop","background_tasks":[{}])", P::thinking},
        {I::qoder, R"("hook_event_name":"Stop","background_tasks":[])", P::idle},
        {I::qoder, R"("hook_event_name":"Stop","background_tasks":[2,{"status":"running"}])", P::idle},
        {I::trae, R"("hook_event_name":"PermissionRequest")", std::nullopt}, // not one of TRAE's events
        {I::kimi, R"("hook_event_name":"stop")", std::nullopt},
        {I::claude, R"("hook_event_name":"Stop")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((rawValue(c.integration) + QStringLiteral(" ") + QString::fromUtf8(c.fields)).toStdString());
        const auto event = eventOf(c.integration, R"({"session_id":"s-1",)" + c.fields + "}");
        ASSERT_EQ(event.has_value(), c.phase.has_value());
        if (!event)
            continue;
        EXPECT_EQ(event->phase, *c.phase);
        EXPECT_EQ(event->ended, c.ended);
        EXPECT_EQ(event->phaseBearing, c.phaseBearing);
        EXPECT_EQ(event->integration, c.integration);
        EXPECT_EQ(event->sessionKey, sha256Hex("s-1"));
    }
}

TEST(AgentActivityEventTest, CustomShapes)
{
    struct Case {
        I integration;
        QByteArray json;
        std::optional<QString> header;
        std::optional<P> phase;
        std::optional<QString> workingDirectory = std::nullopt;
        QByteArray sessionID = "c";
    };
    const QList<Case> cases = {
        {I::cursor, R"({"conversation_id":"c","session_id":"s","hook_event_name":"stop","status":"complete"})",
         std::nullopt, P::complete},
        {I::cursor, R"({"conversation_id":5,"session_id":"s","hook_event_name":"stop","status":"aborted"})", std::nullopt,
         P::idle, std::nullopt, "s"},
        {I::cursor, R"({"conversation_id":"c","hook_event_name":"stop","status":"error"})", std::nullopt, P::error},
        {I::cursor, R"({"conversation_id":"c","hook_event_name":"stop"})", std::nullopt, std::nullopt},
        {I::cursor, R"({"conversation_id":"c","hook_event_name":"sessionEnd","workspace_roots":["/w/a","/w/b"]})",
         std::nullopt, P::idle, QStringLiteral("/w/a")},
        {I::cursor, R"({"conversation_id":"c","hook_event_name":"preToolUse","cwd":"/x","workspace_roots":["/w"]})",
         std::nullopt, P::thinking, QStringLiteral("/x")},
        {I::cursor, R"({"conversation_id":"c","hook_event_name":"PreToolUse"})", std::nullopt, std::nullopt},
        {I::antigravity, R"({"conversationId":"c","terminationReason":"error","fullyIdle":true})", QStringLiteral("Stop"),
         P::error},
        {I::antigravity, R"({"conversationId":"c","fullyIdle":false,"workspacePaths":["/p"]})", QStringLiteral("Stop"),
         P::thinking, QStringLiteral("/p")},
        {I::antigravity, R"({"conversationId":"c","fullyIdle":"yes"})", QStringLiteral("Stop"), std::nullopt},
        {I::antigravity, R"({"conversationId":"c","hook_event_name":"Stop","fullyIdle":true})", std::nullopt,
         std::nullopt},
        {I::antigravity, R"({"conversationId":"c"})", QStringLiteral("PreInvocation"), P::thinking},
        {I::opencode, R"({"session_id":"c","hook_event_name":"session.status","status":"busy"})", std::nullopt,
         P::thinking},
        {I::opencode, R"({"session_id":"c","hook_event_name":"session.status","status":{"type":"busy"}})", std::nullopt,
         std::nullopt},
        {I::opencode, R"({"session_id":"c","hook_event_name":"session.deleted"})", std::nullopt, P::idle},
        {I::opencode, R"({"session_id":"c","hook_event_name":"permission.asked"})", std::nullopt, P::requiresInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const auto event = eventOf(c.integration, c.json, c.header);
        ASSERT_EQ(event.has_value(), c.phase.has_value());
        if (!event)
            continue;
        EXPECT_EQ(event->phase, *c.phase);
        EXPECT_EQ(event->workingDirectory, c.workingDirectory);
        EXPECT_EQ(event->sessionKey, sha256Hex(c.sessionID));
        EXPECT_TRUE(event->phaseBearing);
    }
    EXPECT_TRUE(eventOf(I::opencode, R"({"session_id":"c","hook_event_name":"session.deleted"})")->ended);
    EXPECT_FALSE(AgentActivityEvent::fromCustomPayload(R"({"session_id":"c","hook_event_name":"Stop"})", I::kimi,
                                                       kReceived, kHomes));
}

TEST(AgentActivityEventTest, EverySessionKeepsItsOwnKeyWhateverCameBefore)
{
    // Sessions that follow each other, come back, or differ only in their last bytes (an escaped
    // NUL among them) each get the key of their own identifier.
    const QList<QByteArray> identifiers = {"s-1", "s-1", "s-2", "s-1", "s", "s-10", "s\\u0000x", "s\\u0000y", "s-2"};
    const QList<QByteArray> raw = {"s-1", "s-1", "s-2", "s-1", "s", "s-10", QByteArray("s\0x", 3), QByteArray("s\0y", 3), "s-2"};
    for (qsizetype i = 0; i < identifiers.size(); ++i) {
        SCOPED_TRACE(i);
        const auto event = eventOf(I::kimi, R"({"session_id":")" + identifiers[i] + R"(","hook_event_name":"Stop"})");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->sessionKey, sha256Hex(raw[i]));
    }
}

TEST(AgentActivityEventTest, PayloadAndSessionLimits)
{
    EXPECT_TRUE(eventOf(I::kimi, R"({"session_id":")" + QByteArray(512, 'x') + R"(","hook_event_name":"Stop"})"));
    EXPECT_FALSE(eventOf(I::kimi, R"({"session_id":")" + QByteArray(513, 'x') + R"(","hook_event_name":"Stop"})"));
    EXPECT_FALSE(eventOf(I::kimi, R"({"session_id":"","hook_event_name":"Stop"})"));
    EXPECT_FALSE(eventOf(I::kimi, R"(["session_id"])"));
    EXPECT_FALSE(eventOf(I::kimi, "not json"));
    const QByteArray head = R"({"session_id":"s","hook_event_name":"Stop","pad":")";
    QByteArray large = head + QByteArray(AgentActivityEvent::kMaxPayloadBytes - head.size() - 2, 'p') + "\"}";
    EXPECT_TRUE(eventOf(I::kimi, large));
    large.insert(large.size() - 2, 'p');
    EXPECT_FALSE(eventOf(I::kimi, large));
    // Deep nesting is refused rather than followed.
    EXPECT_FALSE(eventOf(I::kimi, R"({"session_id":"s","hook_event_name":"Stop","x":)" + QByteArray(5000, '[')
                                      + QByteArray(5000, ']') + "}"));
    // Two values for one key: which one counts would be the sender's choice, so neither does.
    EXPECT_FALSE(eventOf(I::kimi, R"({"session_id":"mine","session_id":"other","hook_event_name":"Stop"})"));
    EXPECT_FALSE(eventOf(I::kimi, R"({"session_id":"s","hook_event_name":"Stop","hook_event_name":"UserPromptSubmit"})"));
}

TEST(AgentActivityEventTest, WorkingDirectoryAndTitle)
{
    struct Case {
        QByteArray cwd;
        std::optional<QString> workingDirectory;
        QString title;
    };
    const QString longName(100, u'n');
    const QList<Case> cases = {
        {R"("/Users/me/proj/../app/./src")", QStringLiteral("/Users/me/app/src"), QStringLiteral("src")},
        {R"("/Users/me")", QStringLiteral("/Users/me"), QStringLiteral("Kimi Code session")},
        {R"("/")", QStringLiteral("/"), QStringLiteral("Kimi Code session")},
        {R"("relative")", std::nullopt, QStringLiteral("Kimi Code session")},
        {R"("~/x")", std::nullopt, QStringLiteral("Kimi Code session")},
        {R"("")", std::nullopt, QStringLiteral("Kimi Code session")},
        {R"("/a/b\t")", std::nullopt, QStringLiteral("Kimi Code session")},
        {R"("/a/b\u200D")", std::nullopt, QStringLiteral("Kimi Code session")},
        {"\"/" + longName.toUtf8() + "\"", "/" + longName, longName.left(72)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd.toStdString());
        const auto event = eventOf(I::kimi, R"({"session_id":"s","hook_event_name":"Stop","cwd":)" + c.cwd + "}");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->workingDirectory, c.workingDirectory);
        EXPECT_EQ(event->projectName, c.title);
    }
    const QString exact = "/" + QString(4095, u'a');
    EXPECT_EQ(AgentActivityEvent::normalizedWorkingDirectory(exact), exact);
    EXPECT_FALSE(AgentActivityEvent::normalizedWorkingDirectory(exact + "a"));
}

TEST(AgentActivityEventTest, TaskSnapshot)
{
    const auto kimi = eventOf(I::kimi, R"({"session_id":"s","hook_event_name":"UserPromptSubmit","cwd":"/w/app"})");
    ASSERT_TRUE(kimi);
    const CodexTaskSnapshot task = kimi->taskSnapshot();
    EXPECT_EQ(task.id, "kimi:" + sha256Hex("s"));
    EXPECT_EQ(task.title, QStringLiteral("app"));
    EXPECT_EQ(task.phase, P::thinking);
    EXPECT_EQ(task.provider, AgentProvider::kimi);
    EXPECT_EQ(task.updatedAtEpochSeconds, kReceived);
    EXPECT_FALSE(task.startedAtEpochSeconds);
    EXPECT_FALSE(task.isCompletionRead);
    EXPECT_EQ(task.observation, (AgentTaskObservation{kReceived, kReceived + 60}));
    EXPECT_EQ(task.workingDirectory, QStringLiteral("/w/app"));
    EXPECT_FALSE(task.isStatusUnknown(kReceived + 59));
    EXPECT_TRUE(task.isStatusUnknown(kReceived + 60));

    // The same session in two tools: one key, two tasks.
    const auto qwen = eventOf(I::qwen, R"({"session_id":"s","hook_event_name":"UserPromptSubmit"})");
    EXPECT_EQ(qwen->sessionKey, kimi->sessionKey);
    EXPECT_NE(qwen->taskSnapshot().id, task.id);
}

} // namespace
} // namespace velmora
