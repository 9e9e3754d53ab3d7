/*
 * Feeds raw hook payloads to ClaudeHookMetadataEvent::fromPayload() through eventOf() and checks
 * the event that comes out, or that none does. A fixed receive time goes in with each payload, so
 * times and encoded JSON can be compared with literals. The first tests cover phase, start and end
 * marks and refused bodies, the next ones the cleaning of identifier, directory and title. The
 * last test sends events through the JSON encoder and decoder, whose keys differ from those of the
 * hook payload.
 */
#include "VelmoraRelay/claude/claude_hook_metadata_event.h"
#include "VelmoraRelay/claude/claude_session_text.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>

namespace velmora {
namespace {

constexpr std::int64_t kReceived = 1'700'000'000;

std::optional<ClaudeHookMetadataEvent> eventOf(const QByteArray& json)
{
    return ClaudeHookMetadataEvent::fromPayload(json, kReceived);
}

TEST(ClaudeHookMetadataEventTest, PhaseFollowsTheEventName)
{
    struct Case {
        QByteArray fields; // after session_id
        // Empty for a known event that says nothing about the phase: TaskCompleted makes an event
        // without one, while the unknown name "stop" makes no event.
        std::optional<CodexTaskPhase> phase;
        bool makesEvent = true;
    };
    using P = CodexTaskPhase;
    // Names match by case, so "Stop" is known and "stop" is not. For Stop, a task whose status is
    // missing or no string counts as still running: [completed, {}] gives thinking. A
    // background_tasks value that is no array, or an array holding a non-object, is disregarded as
    // a whole, so [1, running] gives idle despite the running task.
    const QList<Case> cases = {
        {R"("hook_event_name":"SessionStart")", P::idle},
        {R"("hook_event_name":"SessionStart","source":"compact")", P::thinking},
        {R"("hook_event_name":"SessionStart","source":7)", P::idle},
        {R"("hook_event_name":"UserPromptSubmit")", P::thinking},
        {R"("hook_event_name":"PostToolBatch")", P::thinking},
        {R"("hook_event_name":"ElicitationResult")", P::thinking},
        {R"("hook_event_name":"TaskCompleted")", std::nullopt},
        {R"("hook_event_name":"CwdChanged")", std::nullopt},
        {R"("hook_event_name":"PermissionDenied")", P::requiresInput},
        {R"("hook_event_name":"Notification")", std::nullopt},
        {R"("hook_event_name":"Notification","notification_type":"elicitation_url_dialog")", P::requiresInput},
        {R"("hook_event_name":"Notification","notification_type":"idle_prompt")", P::idle},
        {R"("hook_event_name":"Notification","notification_type":"agent_completed")", std::nullopt},
        {R"("hook_event_name":"Stop")", P::idle},
        {R"("hook_event_name":"Stop","background_tasks":[{"status":"completed"},{"status":"running"}])", P::thinking},
        {R"("hook_event_name":"Stop","background_tasks":[{"status":"completed"},{}])", P::thinking},
        {R"("hook_event_name":"Stop","background_tasks":[{"status":"completed"},{"status":3}])", P::thinking},
        {R"("hook_event_name":"Stop","background_tasks":[{"status":"failed"}])", P::idle},
        {R"("hook_event_name":"Stop","background_tasks":"running")", P::idle},
        {R"("hook_event_name":"Stop","background_tasks":[1,{"status":"running"}])", P::idle},
        {R"("hook_event_name":"StopFailure")", P::error},
        {R"("hook_event_name":"stop")", std::nullopt, false},
        {R"("hook_event_name":"Unknown")", std::nullopt, false},
        {R"("hook_event_name":5)", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.toStdString());
        const auto event = eventOf(R"({"session_id":"abc",)" + c.fields + "}");
        ASSERT_EQ(event.has_value(), c.makesEvent);
        if (event) {
            EXPECT_EQ(event->phase, c.phase);
        }
    }
}

TEST(ClaudeHookMetadataEventTest, EndAndStartTimes)
{
    const auto end = eventOf(R"({"session_id":"s","hook_event_name":"SessionEnd"})");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->phase, CodexTaskPhase::idle);
    EXPECT_TRUE(end->ended);
    EXPECT_FALSE(end->startedAtEpochSeconds);

    const auto prompt = eventOf(R"({"session_id":"s","hook_event_name":"UserPromptSubmit"})");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->receivedAtEpochSeconds, kReceived);
    // A prompt opens a turn, so the receive time doubles as the start time.
    EXPECT_EQ(prompt->startedAtEpochSeconds, kReceived);
    EXPECT_FALSE(prompt->ended);
}

TEST(ClaudeHookMetadataEventTest, RefusedBodies)
{
    const QByteArray valid = R"({"session_id":"s","hook_event_name":"Stop","pad":")";
    // The filler leaves room for the two closing bytes, the quote and the brace, so that the body
    // has exactly the permitted size.
    QByteArray exact = valid + QByteArray(ClaudeHookMetadataEvent::kMaxPayloadBytes - valid.size() - 2, 'p') + "\"}";
    ASSERT_EQ(exact.size(), ClaudeHookMetadataEvent::kMaxPayloadBytes);
    EXPECT_TRUE(eventOf(exact));
    // Goes in before the closing quote, which keeps the JSON well formed; the one extra byte is
    // then the sole reason for refusal.
    exact.insert(exact.size() - 2, 'p');
    EXPECT_FALSE(eventOf(exact));

    // Valid JSON that is no object is refused like broken JSON. "/ /" consists of characters the
    // cleaning removes, so no identifier is left, and the last body has text after a complete
    // object.
    for (const QByteArray& body : {QByteArray("[]"), QByteArray("{}"), QByteArray("\"x\""), QByteArray("{"),
                                   QByteArray(R"({"hook_event_name":"Stop"})"),
                                   QByteArray(R"({"session_id":7,"hook_event_name":"Stop"})"),
                                   QByteArray(R"({"session_id":"/ /","hook_event_name":"Stop"})"),
                                   QByteArray(R"({"session_id":"s","hook_event_name":"Stop"} x)")})
        EXPECT_FALSE(eventOf(body)) << body.toStdString();
}

TEST(ClaudeHookMetadataEventTest, SessionIdentifierIsCleaned)
{
    const auto event = eventOf(R"({"session_id":"abc/../x y","hook_event_name":"Stop"})");
    ASSERT_TRUE(event);
    // Slashes and spaces are dropped and dots kept, so abc/../x y turns into abc..xy, which holds
    // no path separator.
    EXPECT_EQ(event->sessionID, QStringLiteral("abc..xy"));
    EXPECT_EQ(sanitizedClaudeSessionID(QString(200, u'a'))->size(), 121);
    EXPECT_EQ(sanitizedClaudeSessionID(u"é-ü_1.٣"), QStringLiteral("é-ü_1.٣"));
}

TEST(ClaudeHookMetadataEventTest, WorkingDirectoryAndTitle)
{
    testing::TempHome home;
    struct Case {
        QByteArray cwd;
        std::optional<QString> workingDirectory;
        QString title;
    };
    const QByteArray homePath = QDir::homePath().toUtf8();
    // The path is normalised, . and .. included, and its last component becomes the title. A
    // relative path, a control character, an invisible one such as U+200D or a number yields no
    // directory and the default title. Home and root are kept as directories but get the default
    // title as well.
    const QList<Case> cases = {
        {R"("/Users/me/work/./app/../api")", QStringLiteral("/Users/me/work/api"), QStringLiteral("api")},
        {R"("relative/dir")", std::nullopt, QStringLiteral("Claude session")},
        {R"("/a\nb")", std::nullopt, QStringLiteral("Claude session")},
        {R"("/a\u200Db")", std::nullopt, QStringLiteral("Claude session")},
        {"42", std::nullopt, QStringLiteral("Claude session")},
        {"\"" + homePath + "\"", QString::fromUtf8(homePath), QStringLiteral("Claude session")},
        {R"("/")", QStringLiteral("/"), QStringLiteral("Claude session")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd.toStdString());
        // Each cwd brings its own JSON quotes, so that 42 can go in as a bare number.
        const auto event = eventOf(R"({"session_id":"s","hook_event_name":"Stop","cwd":)" + c.cwd + "}");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->workingDirectory, c.workingDirectory);
        EXPECT_EQ(event->projectTitle, c.title);
    }
    EXPECT_EQ(cleanedClaudeTitle(QStringLiteral("  Fix\n\tlogin   flow ")), QStringLiteral("Fix login flow"));
    EXPECT_FALSE(cleanedClaudeTitle(QStringLiteral("   ")));
}

TEST(ClaudeHookMetadataEventTest, JsonForm)
{
    const auto bare = eventOf(R"({"session_id":"s","hook_event_name":"CwdChanged"})");
    ASSERT_TRUE(bare);
    const QByteArray json = json::encodeJson(*bare).value();
    // Empty optionals are left out, not written as null. The comparison is by bytes, so it fixes
    // the key order too.
    EXPECT_EQ(json, QByteArray(R"({"sessionID":"s","projectTitle":"Claude session","receivedAtEpochSeconds":1700000000,"ended":false})"));
    EXPECT_EQ(json::decodeJson<ClaudeHookMetadataEvent>(json).value(), *bare);

    const auto full = eventOf(R"({"session_id":"s","hook_event_name":"UserPromptSubmit","cwd":"/w/p"})");
    const QByteArray fullJson = json::encodeJson(*full).value();
    EXPECT_EQ(fullJson, QByteArray(R"({"sessionID":"s","projectTitle":"p","workingDirectory":"/w/p","phase":"thinking","receivedAtEpochSeconds":1700000000,"ended":false,"startedAtEpochSeconds":1700000000})"));
    EXPECT_EQ(json::decodeJson<ClaudeHookMetadataEvent>(fullJson).value(), *full);

    // Reading is more lenient than writing: a null phase equals a missing one, and the unknown key
    // extra is ignored.
    EXPECT_EQ(json::decodeJson<ClaudeHookMetadataEvent>(
                  R"({"sessionID":"s","projectTitle":"t","phase":null,"receivedAtEpochSeconds":1,"ended":true,"extra":1})")
                  .value()
                  .phase,
              std::nullopt);
    // ended has no default on reading, and a number in quotes is not converted.
    EXPECT_FALSE(json::decodeJson<ClaudeHookMetadataEvent>(R"({"sessionID":"s","projectTitle":"t","receivedAtEpochSeconds":1})"));
    EXPECT_FALSE(json::decodeJson<ClaudeHookMetadataEvent>(
        R"({"sessionID":"s","projectTitle":"t","receivedAtEpochSeconds":"1","ended":true})"));
}

} // namespace
} // namespace velmora
