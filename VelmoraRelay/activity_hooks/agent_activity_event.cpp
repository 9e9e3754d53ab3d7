/*
 * Turns the JSON payload of an agent's hook into an AgentActivityEvent, and such an event into a
 * task snapshot. fromPayload is the entry; it handles the integrations with the common payload
 * form itself and hands three others to fromCustomPayload. Both parse the payload, check the
 * session identifier and the event name, let an outcome function map the name to a phase, and
 * finish in makeEvent. A payload that fails a check, or says nothing about the phase, gives no
 * event and no error. The only state kept between calls is the last session key of each thread.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_event.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_transient_parse.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json/value.hpp>

#include <QChar>

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

namespace {

using boost::json::object;
using boost::json::value;

QString eventText(const boost::json::string& s)
{
    // The length is passed along, so a NUL inside the string does not cut it short.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The member when it is a string; any other type counts as missing.
const boost::json::string* eventStringMember(const object& o, std::string_view key)
{
    const value* v = o.if_contains(key);
    return v ? v->if_string() : nullptr;
}

bool stringEquals(const object& o, std::string_view key, std::string_view expected)
{
    // A missing member and one of another type both compare as unequal, so callers need no check
    // of their own.
    const boost::json::string* s = eventStringMember(o, key);
    return s && std::string_view(*s) == expected;
}

// The first element of a non-empty array whose elements are all strings.
const boost::json::string* firstOfStringArray(const object& o, std::string_view key)
{
    const value* v = o.if_contains(key);
    const boost::json::array* a = v ? v->if_array() : nullptr;
    if (!a || a->empty())
        return nullptr;
    // One wrong element spoils the whole list: ["/a", 3] gives null, not "/a".
    for (const value& e : *a) {
        if (!e.is_string())
            return nullptr;
    }
    return &a->front().get_string();
}

std::optional<object> parseObject(QByteArrayView payload)
{
    // Tested before parsing, so that an oversized payload costs no parsing work.
    if (payload.size() > AgentActivityEvent::kMaxPayloadBytes)
        return std::nullopt;
    json::ParseOptions options;
    options.allowFragments = false;
    // With two "session_id" members it would be up to the parser which one counts, so such a
    // payload is dropped.
    options.refuseDuplicateKeys = true;
    // The tree is read once for the event and dropped: its nodes come from one block.
    auto parsed = json::parseTransient(payload, options);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // Moving takes over the parsed nodes together with the memory they live in, without copying
    // them.
    return std::move(parsed->get_object());
}

bool isAcceptableSessionIdentifier(const boost::json::string* id)
{
    // The limit counts UTF-8 bytes, not characters. Callers dereference the pointer after this
    // test, so the null check belongs here.
    return id && !id->empty() && qsizetype(id->size()) <= AgentActivityEvent::kMaxSessionIdentifierBytes;
}

// "Stop" with background tasks: busy while any task's state is running, pending or in progress,
// or cannot be read; idle when there is no usable list.
CodexTaskPhase stopPhase(const object& o)
{
    const value* v = o.if_contains("background_tasks");
    const boost::json::array* tasks = v ? v->if_array() : nullptr;
    if (!tasks)
        return CodexTaskPhase::idle;
    // A separate pass over all tasks, so that the answer does not depend on order: a running task
    // next to a stray number gives idle wherever the number stands. It also makes get_object below
    // valid for each element.
    for (const value& task : *tasks) {
        if (!task.is_object())
            return CodexTaskPhase::idle;
    }
    for (const value& task : *tasks) {
        const boost::json::string* status = eventStringMember(task.get_object(), "status");
        if (!status)
            return CodexTaskPhase::thinking;
        const std::string_view s = *status;
        if (s == "running" || s == "pending" || s == "in_progress")
            return CodexTaskPhase::thinking;
    }
    // Reached when every task has some other status, and for an empty list.
    return CodexTaskPhase::idle;
}

struct Outcome {
    CodexTaskPhase phase;
    // Set for the events that close a session; the phase beside it is then idle.
    bool ended = false;
    // False for SessionHeartbeat alone, so that its idle can be told from an idle that was really
    // reported.
    bool phaseBearing = true;
};

std::optional<Outcome> commonOutcome(AgentActivityIntegration integration, const QString& name, const object& o)
{
    // A subagent starting or stopping says nothing about the phase of the session itself.
    if (name == u"SubagentStart" || name == u"SubagentStop")
        return std::nullopt;
    // The name alone does not decide here: for codebuddy the event is dropped, for the other
    // integrations it means an error.
    if (name == u"StopFailure")
        return integration == AgentActivityIntegration::codebuddy ? std::nullopt
                                                                  : std::optional(Outcome{CodexTaskPhase::error});
    if (name == u"UserPromptSubmit" || name == u"TurnStarted" || name == u"PreToolUse" || name == u"PostToolUse"
        || name == u"PermissionResult")
        return Outcome{CodexTaskPhase::thinking};
    if (name == u"PermissionRequest")
        return Outcome{CodexTaskPhase::requiresInput};
    // A stop is not always idle, as background tasks may still be running.
    if (name == u"Stop")
        return Outcome{stopPhase(o)};
    // Only the listed types change the phase. Any other notification gives no event, so it cannot
    // replace a phase reported earlier.
    if (name == u"Notification") {
        const boost::json::string* type = eventStringMember(o, "notification_type");
        if (!type)
            return std::nullopt;
        const std::string_view t = *type;
        if (t == "permission_prompt" || t == "document_review" || t == "ask_user_question"
            || t == "browser_interaction" || t == "elicitation_dialog")
            return Outcome{CodexTaskPhase::requiresInput};
        if (t == "idle_prompt")
            return Outcome{CodexTaskPhase::idle};
        return std::nullopt;
    }
    if (name == u"SessionStart" || name == u"Interrupt")
        return Outcome{CodexTaskPhase::idle};
    if (name == u"SessionHeartbeat")
        return Outcome{CodexTaskPhase::idle, false, false};
    if (name == u"SessionEnd")
        return Outcome{CodexTaskPhase::idle, true};
    return std::nullopt;
}

std::optional<Outcome> cursorOutcome(const QString& name, const object& o)
{
    // These names start with a small letter and are compared exactly, so "SessionStart" does not
    // match here.
    if (name == u"sessionStart")
        return Outcome{CodexTaskPhase::idle};
    if (name == u"sessionEnd")
        return Outcome{CodexTaskPhase::idle, true};
    // The status decides, and an unknown or missing one gives no event instead of a guess. This is
    // the one place that yields the phase complete.
    if (name == u"stop") {
        if (stringEquals(o, "status", "complete"))
            return Outcome{CodexTaskPhase::complete};
        if (stringEquals(o, "status", "aborted"))
            return Outcome{CodexTaskPhase::idle};
        if (stringEquals(o, "status", "error"))
            return Outcome{CodexTaskPhase::error};
        return std::nullopt;
    }
    // A failed tool call counts as work going on, not as an error of the session.
    if (name == u"beforeSubmitPrompt" || name == u"preToolUse" || name == u"postToolUse"
        || name == u"postToolUseFailure")
        return Outcome{CodexTaskPhase::thinking};
    return std::nullopt;
}

std::optional<Outcome> antigravityOutcome(const QString& name, const object& o)
{
    if (name == u"SessionStart")
        return Outcome{CodexTaskPhase::idle};
    if (name == u"Stop") {
        // Asked before "fullyIdle", so an error wins even when the payload also says that all is
        // idle.
        if (stringEquals(o, "terminationReason", "error"))
            return Outcome{CodexTaskPhase::error};
        const value* fullyIdle = o.if_contains("fullyIdle");
        // Only a real Boolean counts; a number or a missing member gives no event.
        if (!fullyIdle || !fullyIdle->is_bool())
            return std::nullopt;
        return Outcome{fullyIdle->get_bool() ? CodexTaskPhase::idle : CodexTaskPhase::thinking};
    }
    if (name == u"PreInvocation" || name == u"PostInvocation" || name == u"PreToolUse" || name == u"PostToolUse")
        return Outcome{CodexTaskPhase::thinking};
    return std::nullopt;
}

std::optional<Outcome> openCodeOutcome(const QString& name, const object& o)
{
    if (name == u"session.created" || name == u"session.idle")
        return Outcome{CodexTaskPhase::idle};
    if (name == u"session.deleted")
        return Outcome{CodexTaskPhase::idle, true};
    // "retry" is treated like "busy": the session is still at work.
    if (name == u"session.status") {
        if (stringEquals(o, "status", "busy") || stringEquals(o, "status", "retry"))
            return Outcome{CodexTaskPhase::thinking};
        if (stringEquals(o, "status", "idle"))
            return Outcome{CodexTaskPhase::idle};
        return std::nullopt;
    }
    if (name == u"permission.asked")
        return Outcome{CodexTaskPhase::requiresInput};
    if (name == u"session.error")
        return Outcome{CodexTaskPhase::error};
    if (name == u"permission.replied")
        return Outcome{CodexTaskPhase::thinking};
    return std::nullopt;
}

QString projectNameFor(AgentActivityIntegration integration, const std::optional<QString>& workingDirectory,
                       const QSet<QString>& homeDirectories)
{
    // The root and a home folder say nothing about a project, so the integration's name is used.
    // The comparison is exact, so homeDirectories must hold paths in the form
    // normalizedWorkingDirectory returns.
    if (!workingDirectory || *workingDirectory == u"/" || homeDirectories.contains(*workingDirectory)) {
        return localizedFormat(u"%@ session", {agent_activity_integration::displayName(integration)});
    }
    // For "/work/app" the last slash is at 5 and the slice from 6 gives "app".
    const QString lastComponent = workingDirectory->sliced(workingDirectory->lastIndexOf(u'/') + 1);
    // Cuts by graphemes, so that an emoji or a letter with its accents is not split.
    return prefixGraphemes(lastComponent, AgentActivityEvent::kMaxProjectNameCharacters);
}

// The key of a session identifier. A session's hooks come one after another with the same
// identifier: the last one's key, kept per thread, is used again instead of hashing it anew.
QString sessionKeyOf(const boost::json::string& sessionID)
{
    struct Last {
        std::string sessionID;
        QString key;
    };
    // One entry per thread needs no lock. Two sessions taking turns on one thread replace each
    // other's entry and are hashed each time; the key is still right, since the whole identifier
    // is compared.
    thread_local std::optional<Last> last;
    const std::string_view id(sessionID.data(), sessionID.size());
    if (!last || last->sessionID != id)
        last = Last{std::string(id), sha256Hex(QByteArrayView(id.data(), qsizetype(id.size())))};
    return last->key;
}

std::optional<AgentActivityEvent> makeEvent(AgentActivityIntegration integration, const boost::json::string& sessionID,
                                            const std::optional<QString>& workingDirectory, const Outcome& outcome,
                                            std::int64_t receivedAt, const QSet<QString>& homeDirectories)
{
    AgentActivityEvent event;
    event.integration = integration;
    event.sessionKey = sessionKeyOf(sessionID);
    event.workingDirectory = workingDirectory;
    event.projectName = projectNameFor(integration, workingDirectory, homeDirectories);
    event.phase = outcome.phase;
    event.receivedAt = receivedAt;
    event.ended = outcome.ended;
    event.phaseBearing = outcome.phaseBearing;
    return event;
}

std::optional<QString> workingDirectoryOf(const boost::json::string* text)
{
    // A missing or refused folder does not reject the event: it goes on without a folder and with
    // the general project name.
    return text ? AgentActivityEvent::normalizedWorkingDirectory(eventText(*text)) : std::nullopt;
}

} // namespace

std::optional<QString> AgentActivityEvent::normalizedWorkingDirectory(QStringView path)
{
    // Relative paths are refused. The limit is in UTF-8 bytes, so a path of non-Latin letters
    // reaches it with fewer characters.
    if (!path.startsWith(u'/') || utf8ByteCount(path) > kMaxWorkingDirectoryBytes)
        return std::nullopt;
    // Whole code points are needed here: as UTF-16, a character beyond U+FFFF would be seen as two
    // surrogates and its category missed. Format characters include the invisible ones that change
    // the direction of text on display.
    for (char32_t c : path.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return std::nullopt;
    }
    return standardizedPath(path.toString());
}

std::optional<AgentActivityEvent> AgentActivityEvent::fromPayload(QByteArrayView payload,
                                                                  AgentActivityIntegration integration,
                                                                  std::int64_t receivedAt,
                                                                  const QSet<QString>& homeDirectories,
                                                                  const std::optional<QString>& eventName)
{
    switch (integration) {
    case AgentActivityIntegration::claude:
        // No event is made from a payload for this integration, whatever it holds.
        return std::nullopt;
    case AgentActivityIntegration::cursor:
    case AgentActivityIntegration::antigravity:
    case AgentActivityIntegration::opencode:
        // The event name given by the caller is handed on from here only; the common form below
        // takes its name from the payload.
        return fromCustomPayload(payload, integration, receivedAt, homeDirectories, eventName);
    default:
        break;
    }
    const std::optional<object> o = parseObject(payload);
    if (!o)
        return std::nullopt;
    const boost::json::string* sessionID = eventStringMember(*o, "session_id");
    if (!isAcceptableSessionIdentifier(sessionID))
        return std::nullopt;
    const boost::json::string* nameText = eventStringMember(*o, "hook_event_name");
    if (!nameText)
        return std::nullopt;
    const QString name = eventText(*nameText);
    // The name must pass the integration's own list as well as the mapping below, so a name that
    // commonOutcome knows can still be refused here.
    if (!agent_activity_integration::acceptsHookEventName(integration, name))
        return std::nullopt;
    if (integration == AgentActivityIntegration::qwen) {
        const boost::json::string* agentID = eventStringMember(*o, "agent_id");
        // A filled "agent_id" drops the event; an empty one counts as none.
        if (agentID && !agentID->empty())
            return std::nullopt;
    }
    const std::optional<Outcome> outcome = commonOutcome(integration, name, *o);
    if (!outcome)
        return std::nullopt;
    return makeEvent(integration, *sessionID, workingDirectoryOf(eventStringMember(*o, "cwd")), *outcome, receivedAt,
                     homeDirectories);
}

std::optional<AgentActivityEvent> AgentActivityEvent::fromCustomPayload(QByteArrayView payload,
                                                                        AgentActivityIntegration integration,
                                                                        std::int64_t receivedAt,
                                                                        const QSet<QString>& homeDirectories,
                                                                        const std::optional<QString>& eventName)
{
    // Because of this test the default branches below stand for opencode alone. A further
    // integration needs its own case in both switches.
    if (integration != AgentActivityIntegration::cursor && integration != AgentActivityIntegration::antigravity
        && integration != AgentActivityIntegration::opencode)
        return std::nullopt;
    const std::optional<object> o = parseObject(payload);
    if (!o)
        return std::nullopt;

    // These pointers lead into the parsed object, which therefore has to live until makeEvent has
    // run.
    const boost::json::string* sessionID = nullptr;
    std::optional<QString> name;
    const boost::json::string* folder = nullptr;
    switch (integration) {
    case AgentActivityIntegration::cursor:
        sessionID = eventStringMember(*o, "conversation_id");
        // Falls back only when "conversation_id" is missing or no string. An empty one is kept and
        // refused by the identifier check.
        if (!sessionID)
            sessionID = eventStringMember(*o, "session_id");
        if (const boost::json::string* n = eventStringMember(*o, "hook_event_name"))
            name = eventText(*n);
        folder = eventStringMember(*o, "cwd");
        // The first workspace folder stands in when the payload names no current one.
        if (!folder)
            folder = firstOfStringArray(*o, "workspace_roots");
        break;
    case AgentActivityIntegration::antigravity:
        sessionID = eventStringMember(*o, "conversationId");
        // The name comes from the caller, not from the payload, so without an eventName there is
        // no event.
        name = eventName;
        folder = firstOfStringArray(*o, "workspacePaths");
        break;
    default:
        sessionID = eventStringMember(*o, "session_id");
        if (const boost::json::string* n = eventStringMember(*o, "hook_event_name"))
            name = eventText(*n);
        folder = eventStringMember(*o, "cwd");
        break;
    }
    if (!isAcceptableSessionIdentifier(sessionID))
        return std::nullopt;
    if (!name || !agent_activity_integration::acceptsHookEventName(integration, *name))
        return std::nullopt;

    std::optional<Outcome> outcome;
    switch (integration) {
    case AgentActivityIntegration::cursor:
        outcome = cursorOutcome(*name, *o);
        break;
    case AgentActivityIntegration::antigravity:
        outcome = antigravityOutcome(*name, *o);
        break;
    default:
        outcome = openCodeOutcome(*name, *o);
        break;
    }
    if (!outcome)
        return std::nullopt;
    return makeEvent(integration, *sessionID, workingDirectoryOf(folder), *outcome, receivedAt, homeDirectories);
}

CodexTaskSnapshot AgentActivityEvent::taskSnapshot() const
{
    // The fields ended and phaseBearing are not carried over, so whoever needs them must read them
    // from the event.
    CodexTaskSnapshot task;
    task.startedAtEpochSeconds = std::nullopt;
    // With the integration in front, equal session identifiers from two agents give different
    // tasks.
    task.id = rawValue(integration) + u':' + sessionKey;
    task.title = projectName;
    task.phase = phase;
    task.updatedAtEpochSeconds = receivedAt;
    task.provider = agent_activity_integration::provider(integration);
    task.isCompletionRead = false;
    // A received time that the window cannot follow gives a malformed (never fresh) observation
    // instead of an overflow.
    task.observation = AgentTaskObservation{
        receivedAt, receivedAt > std::numeric_limits<std::int64_t>::max() - AgentTaskObservation::freshnessWindowSeconds
                        ? receivedAt
                        : receivedAt + AgentTaskObservation::freshnessWindowSeconds};
    task.replyPreview = std::nullopt;
    task.workingDirectory = workingDirectory;
    return task;
}

} // namespace velmora
