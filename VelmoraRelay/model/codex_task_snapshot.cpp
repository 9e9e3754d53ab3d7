/*
 * Decides what a tracked agent task may show at a given moment, and reads, writes and hashes the
 * task. The phase and the optional observation together settle the status text; the reply preview
 * has time rules of its own and ignores the observation. Each struct names its JSON members once
 * in encodeMembers, which toJson and writeJson both run with their own encoder, so the two outputs
 * share one member list. Reply previews pass through JSON only when the coder's user info enables
 * them.
 */
#include "VelmoraRelay/model/codex_task_snapshot.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <QHashFunctions>

namespace velmora {

// Defaulted member by member, so a new field is copied and moved without a change here.
CodexTaskSnapshot::CodexTaskSnapshot(const CodexTaskSnapshot& other) = default;
CodexTaskSnapshot::CodexTaskSnapshot(CodexTaskSnapshot&& other) noexcept = default;
CodexTaskSnapshot& CodexTaskSnapshot::operator=(const CodexTaskSnapshot& other) = default;
CodexTaskSnapshot& CodexTaskSnapshot::operator=(CodexTaskSnapshot&& other) noexcept = default;
CodexTaskSnapshot::~CodexTaskSnapshot() = default;
// The moves stay as cheap and as safe as the members' own: lists and sorts move, never copy.
static_assert(std::is_nothrow_move_constructible_v<CodexTaskSnapshot> && std::is_nothrow_move_assignable_v<CodexTaskSnapshot>);

namespace {

// The texts are the JSON form of the phases, so renaming one changes how stored tasks read. Keep
// the rows in declaration order, which the header promises for the list of cases.
constexpr RawValueRow<CodexTaskPhase> kPhaseRows[] = {
    {CodexTaskPhase::idle, "idle"},
    {CodexTaskPhase::thinking, "thinking"},
    {CodexTaskPhase::complete, "complete"},
    {CodexTaskPhase::requiresInput, "requiresInput"},
    {CodexTaskPhase::error, "error"},
    {CodexTaskPhase::unknown, "unknown"},
};

// Stops the build when a row is added or lost without this count being changed along with it.
static_assert(std::size(kPhaseRows) == 6);

} // namespace

QString rawValue(CodexTaskPhase phase) { return rawValueIn(kPhaseRows, phase); }

std::optional<CodexTaskPhase> fromRawValue(std::type_identity<CodexTaskPhase>, QStringView text)
{
    return valueForRawIn(kPhaseRows, text);
}

size_t qHash(CodexTaskPhase phase, size_t seed) noexcept { return ::qHash(rawValue(phase), seed); }

namespace codex_task_phase {

const QList<CodexTaskPhase>& allCases()
{
    static const QList<CodexTaskPhase> cases = allCasesIn(kPhaseRows);
    return cases;
}

std::optional<CodexTaskPhase> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<CodexTaskPhase>{}, text);
}

QString displayName(CodexTaskPhase phase)
{
    // Without a default label, compilers can warn about a case left out. The return after the
    // switch covers a value outside the enum.
    switch (phase) {
    case CodexTaskPhase::idle: return localizedText(u"Idle");
    case CodexTaskPhase::thinking: return localizedText(u"Working");
    case CodexTaskPhase::complete: return localizedText(u"Complete");
    case CodexTaskPhase::requiresInput: return localizedText(u"Needs input");
    case CodexTaskPhase::error: return localizedText(u"Error");
    case CodexTaskPhase::unknown: return localizedText(u"Unknown");
    }
    return localizedText(u"Unknown");
}

} // namespace codex_task_phase

// ---- AgentTaskObservation ----

bool AgentTaskObservation::isWellFormed() const
{
    // The upper bound keeps observedAt + 60 far from overflowing.
    return observedAtEpochSeconds >= 0 && observedAtEpochSeconds <= latestObservedAtEpochSeconds
           && freshUntilEpochSeconds == observedAtEpochSeconds + freshnessWindowSeconds;
}

// Observed at 1000 and fresh until 1060, it is fresh at 1059 but not at 1060. A pair such as 1000
// and 1090 is not well formed, so it is never fresh. There is no lower bound on `now`: a time
// before the observation counts as fresh.
bool AgentTaskObservation::isFresh(std::int64_t nowEpochSeconds) const
{
    return isWellFormed() && nowEpochSeconds < freshUntilEpochSeconds;
}

AgentTaskObservation AgentTaskObservation::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    AgentTaskObservation observation;
    // Impossible times do not fail the read. They show up later, when isFresh refuses them and the
    // task's status turns unknown.
    observation.observedAtEpochSeconds = object.required<std::int64_t>("observedAtEpochSeconds");
    observation.freshUntilEpochSeconds = object.required<std::int64_t>("freshUntilEpochSeconds");
    return observation;
}

// The body can live in this source because both instantiations, one for each encoder, are made
// here.
template <class Encoder>
void AgentTaskObservation::encodeMembers(Encoder& e) const
{
    e.put("observedAtEpochSeconds", observedAtEpochSeconds)
        .put("freshUntilEpochSeconds", freshUntilEpochSeconds);
}

boost::json::value AgentTaskObservation::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void AgentTaskObservation::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

size_t qHash(const AgentTaskObservation& observation, size_t seed) noexcept
{
    return qHashMulti(seed, observation.observedAtEpochSeconds, observation.freshUntilEpochSeconds);
}

// ---- CodexTaskSnapshot ----

bool CodexTaskSnapshot::isStatusUnknown(std::int64_t nowEpochSeconds) const
{
    if (phase == CodexTaskPhase::unknown)
        return true;
    // Without an observation nothing ages: a `thinking` task stays known however old its update
    // is. With one, any phase turns unknown once the window closes, `complete` and `error`
    // included.
    if (!observation)
        return false;
    return !observation->isFresh(nowEpochSeconds);
}

QString CodexTaskSnapshot::statusText(std::int64_t nowEpochSeconds) const
{
    // Comes before the phase label, so an `error` task with an outdated observation reads
    // "Activity unknown". The `unknown` phase also ends here and never reaches its own label.
    if (isStatusUnknown(nowEpochSeconds))
        return localizedText(u"Activity unknown");
    return codex_task_phase::displayName(phase);
}

std::optional<QString> CodexTaskSnapshot::visibleReplyPreview(std::int64_t nowEpochSeconds) const
{
    if (!replyPreview)
        return std::nullopt;
    // A completion time of 0 means the preview is tied to no completion and skips this test. For a
    // complete task updated at 700, a preview completed at 500 is hidden and one completed at 700
    // stays. While the task is still `thinking` and unread, the one from 500 stays as well.
    const bool finished = phase == CodexTaskPhase::complete || isCompletionRead;
    if (finished && replyPreview->completedAtEpochSeconds != 0
        && replyPreview->completedAtEpochSeconds < updatedAtEpochSeconds)
        return std::nullopt;
    // The expiry itself is already too late: with 900, the text shows at 899 and is gone at 900.
    if (nowEpochSeconds >= replyPreview->expiresAtEpochSeconds)
        return std::nullopt;
    return replyPreview->text;
}

CodexTaskSnapshot CodexTaskSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    CodexTaskSnapshot task;
    task.id = object.required<QString>("id");
    task.startedAtEpochSeconds = object.optional<std::int64_t>("startedAtEpochSeconds");
    // After this, a start time that came from JSON is at least 1.
    if (task.startedAtEpochSeconds && *task.startedAtEpochSeconds <= 0)
        task.startedAtEpochSeconds.reset();
    task.title = object.required<QString>("title");
    task.phase = object.required<CodexTaskPhase>("phase");
    task.updatedAtEpochSeconds = object.required<std::int64_t>("updatedAtEpochSeconds");
    task.provider = object.valueOr<AgentProvider>("provider", AgentProvider::codex);
    task.isCompletionRead = object.valueOr<bool>("isCompletionRead", false);
    task.observation = object.optional<AgentTaskObservation>("observation");
    // With previews off the key is not even looked at, so a broken preview cannot matter and the
    // field stays empty.
    if (localReplyPreviewsEnabled(decoder.userInfo())) {
        // A preview is decoration: one that no longer reads (say, its line extraction now gives
        // nothing) is dropped instead of taking the task, and the state around it, down with it.
        try {
            task.replyPreview = object.optional<VelmoraTaskReplyPreview>("replyPreview");
        } catch (const json::DecodingError&) {
            // Only decoding errors are absorbed; any other exception still leaves fromJson.
            task.replyPreview.reset();
        }
    }
    // `workingDirectory` is still empty here, so a task that had one does not equal its own copy
    // read back from JSON.
    return task;
}

template <class Encoder>
void CodexTaskSnapshot::encodeMembers(Encoder& object) const
{
    // The settings come from the encoder itself, so both output forms apply the same preview
    // switch.
    const json::CodingUserInfo& userInfo = object.userInfo();
    object.put("id", id)
        .putIfPresent("startedAtEpochSeconds", startedAtEpochSeconds)
        .put("title", title)
        .put("phase", phase)
        .put("updatedAtEpochSeconds", updatedAtEpochSeconds)
        .put("provider", provider)
        .put("isCompletionRead", isCompletionRead)
        .putIfPresent("observation", observation);
    // Only a preview that reads back as it is: the reader drops one it refuses (and would give a
    // different one for a text that is not its own preview line).
    if (localReplyPreviewsEnabled(userInfo) && replyPreview && replyPreview->readsBackUnchanged())
        object.put("replyPreview", *replyPreview);
}

boost::json::value CodexTaskSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void CodexTaskSnapshot::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

size_t qHash(const CodexTaskSnapshot& task, size_t seed) noexcept
{
    // Covers `workingDirectory` and `replyPreview` too, since equality compares them. Every field
    // fed in here must also take part in equality, or equal tasks could hash differently.
    seed = hashOptional(seed, task.startedAtEpochSeconds);
    seed = qHashMulti(seed, task.id, task.title, task.phase, task.updatedAtEpochSeconds, task.provider,
                      task.isCompletionRead);
    seed = hashOptional(seed, task.observation);
    seed = hashOptional(seed, task.replyPreview);
    seed = hashOptional(seed, task.workingDirectory);
    return seed;
}

} // namespace velmora
