#include "VelmoraRelay/codex/codex_runtime_thread.h"

#include "VelmoraRelay/codex/codex_json_access.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QHash>

namespace velmora {

namespace {

constexpr qsizetype kTitleCharacters = 72;

} // namespace

size_t qHash(const CodexFinalResponse& response, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, response.id);
    seed = combine(seed, response.text);
    seed = combine(seed, response.completedAtEpochSeconds);
    return seed;
}

size_t qHash(const CodexRuntimeThread& thread, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, thread.startedAtEpochSeconds.has_value());
    if (thread.startedAtEpochSeconds)
        seed = combine(seed, *thread.startedAtEpochSeconds);
    seed = combine(seed, thread.id);
    seed = combine(seed, thread.title);
    seed = combine(seed, thread.statusType);
    // Order-independent over the set's members.
    seed = combine(seed, qHashRangeCommutative(thread.activeFlags.cbegin(), thread.activeFlags.cend()));
    seed = combine(seed, thread.updatedAtEpochSeconds);
    seed = combine(seed, thread.latestFinalResponse.has_value());
    if (thread.latestFinalResponse)
        seed = combine(seed, qHash(*thread.latestFinalResponse));
    seed = combine(seed, thread.workingDirectory.has_value());
    if (thread.workingDirectory)
        seed = combine(seed, *thread.workingDirectory);
    return seed;
}

std::optional<CodexFinalResponse> CodexRuntimeThread::latestFinalAnswer(const boost::json::array& turns,
                                                                        std::int64_t fallbackCompletedAt)
{
    for (auto turnIt = turns.rbegin(); turnIt != turns.rend(); ++turnIt) {
        const boost::json::object* turn = turnIt->if_object();
        if (!turn)
            continue;
        const std::int64_t completedAt = codex_json::integerMember(*turn, "completedAt").value_or(fallbackCompletedAt);
        const boost::json::array* items = codex_json::arrayMember(*turn, "items");
        if (!items)
            continue;
        for (auto itemIt = items->rbegin(); itemIt != items->rend(); ++itemIt) {
            const boost::json::object* item = itemIt->if_object();
            if (!item)
                continue;
            if (!codex_json::stringMemberEquals(*item, "type", "agentMessage")
                || !codex_json::stringMemberEquals(*item, "phase", "final_answer"))
                continue;
            const std::optional<QString> id = codex_json::stringMember(*item, "id");
            const std::optional<QString> text = codex_json::stringMember(*item, "text");
            if (!id || !text)
                continue;
            const QString trimmed = text->trimmed();
            if (trimmed.isEmpty())
                continue;
            return CodexFinalResponse{*id, trimmed, completedAt};
        }
    }
    return std::nullopt;
}

std::optional<CodexRuntimeThread> CodexRuntimeThread::fromAppServerThread(const boost::json::object& object,
                                                                          std::int64_t nowEpochSeconds)
{
    std::optional<QString> id = codex_json::stringMember(object, "id");
    if (!id)
        return std::nullopt;

    CodexRuntimeThread thread;
    thread.id = *id;

    thread.statusType = QStringLiteral("notLoaded");
    if (const boost::json::object* status = codex_json::objectMember(object, "status")) {
        if (auto type = codex_json::stringMember(*status, "type"))
            thread.statusType = *type;
        if (const boost::json::array* flags = codex_json::arrayMember(*status, "activeFlags")) {
            for (const boost::json::value& flag : *flags) {
                if (flag.is_string())
                    thread.activeFlags.insert(codex_json::toQString(flag.get_string()));
            }
        }
    }

    QString title;
    if (auto name = codex_json::stringMember(object, "name"))
        title = name->trimmed();
    if (title.isEmpty()) {
        if (auto preview = codex_json::stringMember(object, "preview"))
            title = preview->trimmed();
    }
    if (title.isEmpty())
        title = QStringLiteral("Codex task");
    thread.title = prefixGraphemes(title, kTitleCharacters);

    thread.updatedAtEpochSeconds = codex_json::integerMember(object, "updatedAt").value_or(nowEpochSeconds);

    static const boost::json::array kNoTurns;
    const boost::json::array* turns = codex_json::arrayMember(object, "turns");
    if (!turns)
        turns = &kNoTurns;
    thread.latestFinalResponse = latestFinalAnswer(*turns, thread.updatedAtEpochSeconds);

    if (thread.statusType == QLatin1String("active") && !turns->empty()) {
        if (const boost::json::object* last = turns->back().if_object()) {
            if (codex_json::stringMemberEquals(*last, "status", "inProgress")
                || codex_json::stringMemberEquals(*last, "status", "in_progress"))
                thread.startedAtEpochSeconds = codex_json::integerMember(*last, "startedAt");
        }
    }

    if (auto cwd = codex_json::stringMember(object, "cwd"))
        thread.workingDirectory = cwd->trimmed();
    return thread;
}

} // namespace velmora
