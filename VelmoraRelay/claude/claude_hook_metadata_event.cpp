#include "VelmoraRelay/claude/claude_hook_metadata_event.h"

#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/claude/claude_session_text.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json/value.hpp>

namespace velmora {

namespace {

using boost::json::object;
using boost::json::value;

const boost::json::string* metadataStringMember(const object& o, std::string_view key)
{
    const value* v = o.if_contains(key);
    return v ? v->if_string() : nullptr;
}

QString toQString(const boost::json::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// "Stop": still busy while a background task is running, pending, in progress or unreadable.
CodexTaskPhase stopPhase(const object& o)
{
    const value* v = o.if_contains("background_tasks");
    const boost::json::array* tasks = v ? v->if_array() : nullptr;
    if (!tasks || tasks->empty())
        return CodexTaskPhase::idle;
    for (const value& task : *tasks) {
        if (!task.is_object())
            return CodexTaskPhase::idle;
    }
    for (const value& task : *tasks) {
        const object& t = task.get_object();
        const boost::json::string* status = metadataStringMember(t, "status");
        if (t.empty() || !status)
            return CodexTaskPhase::thinking;
        const std::string_view s = *status;
        if (s == "running" || s == "pending" || s == "in_progress")
            return CodexTaskPhase::thinking;
    }
    return CodexTaskPhase::idle;
}

std::optional<CodexTaskPhase> notificationPhase(const object& o)
{
    const boost::json::string* type = metadataStringMember(o, "notification_type");
    if (!type)
        return std::nullopt;
    const std::string_view t = *type;
    if (t == "permission_prompt" || t == "agent_needs_input" || t == "elicitation_dialog"
        || t == "elicitation_url_dialog")
        return CodexTaskPhase::requiresInput;
    if (t == "idle_prompt")
        return CodexTaskPhase::idle;
    return std::nullopt;
}

// The phase an event implies; `known` is false for an event name outside the table.
struct ImpliedPhase {
    bool known = false;
    std::optional<CodexTaskPhase> phase;
};

ImpliedPhase impliedPhase(std::string_view name, const object& o)
{
    const auto phase = [](std::optional<CodexTaskPhase> p) { return ImpliedPhase{true, p}; };
    if (name == "SessionStart") {
        const boost::json::string* source = metadataStringMember(o, "source");
        return phase(source && std::string_view(*source) == "compact" ? CodexTaskPhase::thinking : CodexTaskPhase::idle);
    }
    if (name == "UserPromptSubmit" || name == "PreToolUse" || name == "PostToolUse" || name == "PostToolUseFailure"
        || name == "PostToolBatch" || name == "ElicitationResult")
        return phase(CodexTaskPhase::thinking);
    if (name == "TaskCompleted" || name == "TaskCreated" || name == "SubagentStart" || name == "SubagentStop"
        || name == "CwdChanged")
        return phase(std::nullopt);
    if (name == "PermissionRequest" || name == "PermissionDenied" || name == "Elicitation")
        return phase(CodexTaskPhase::requiresInput);
    if (name == "Notification")
        return phase(notificationPhase(o));
    if (name == "Stop")
        return phase(stopPhase(o));
    if (name == "StopFailure")
        return phase(CodexTaskPhase::error);
    if (name == "SessionEnd")
        return phase(CodexTaskPhase::idle);
    return {};
}

} // namespace

std::optional<ClaudeHookMetadataEvent> ClaudeHookMetadataEvent::fromPayload(QByteArrayView payload,
                                                                            std::int64_t receivedAtEpochSeconds)
{
    if (payload.size() > kMaxPayloadBytes)
        return std::nullopt;
    json::ParseOptions options;
    options.allowFragments = false;
    options.refuseDuplicateKeys = true;
    const auto parsed = json::parse(payload, options);
    if (!parsed || !parsed->is_object() || parsed->get_object().empty())
        return std::nullopt;
    const object& o = parsed->get_object();

    const boost::json::string* rawSessionID = metadataStringMember(o, "session_id");
    if (!rawSessionID)
        return std::nullopt;
    const std::optional<QString> sessionID = sanitizedClaudeSessionID(toQString(*rawSessionID));
    if (!sessionID)
        return std::nullopt;
    const boost::json::string* name = metadataStringMember(o, "hook_event_name");
    if (!name)
        return std::nullopt;
    const ImpliedPhase implied = impliedPhase(std::string_view(*name), o);
    if (!implied.known)
        return std::nullopt;

    ClaudeHookMetadataEvent event;
    event.sessionID = *sessionID;
    if (const boost::json::string* cwd = metadataStringMember(o, "cwd"))
        event.workingDirectory = AgentActivityEvent::normalizedWorkingDirectory(toQString(*cwd));
    event.projectTitle = claudeProjectTitle(event.workingDirectory);
    event.phase = implied.phase;
    event.receivedAtEpochSeconds = receivedAtEpochSeconds;
    event.ended = std::string_view(*name) == "SessionEnd";
    if (std::string_view(*name) == "UserPromptSubmit")
        event.startedAtEpochSeconds = receivedAtEpochSeconds;
    return event;
}

ClaudeHookMetadataEvent ClaudeHookMetadataEvent::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ClaudeHookMetadataEvent event;
    event.sessionID = o.required<QString>("sessionID");
    event.projectTitle = o.required<QString>("projectTitle");
    event.workingDirectory = o.optional<QString>("workingDirectory");
    event.phase = o.optional<CodexTaskPhase>("phase");
    event.receivedAtEpochSeconds = o.required<std::int64_t>("receivedAtEpochSeconds");
    event.ended = o.required<bool>("ended");
    event.startedAtEpochSeconds = o.optional<std::int64_t>("startedAtEpochSeconds");
    return event;
}

boost::json::value ClaudeHookMetadataEvent::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("sessionID", sessionID);
    e.put("projectTitle", projectTitle);
    e.putIfPresent("workingDirectory", workingDirectory);
    e.putIfPresent("phase", phase);
    e.put("receivedAtEpochSeconds", receivedAtEpochSeconds);
    e.put("ended", ended);
    e.putIfPresent("startedAtEpochSeconds", startedAtEpochSeconds);
    return e.take();
}

} // namespace velmora
