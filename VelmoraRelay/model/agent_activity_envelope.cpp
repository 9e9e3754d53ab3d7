/*
 * Checks and rebuilds a mixed roster of legacy tasks and activity candidates, and converts the
 * envelope to and from JSON. Decoding only fills the members; whether they make sense together is
 * decided later, when roster() is called with the legacy tasks. That method tests the version and
 * list sizes first, then each task, then the identifiers, and gives up as a whole at the first
 * failure. Both JSON writers go through encodeMembers, so their keys and order cannot drift apart.
 */
#include "VelmoraRelay/model/agent_activity_envelope.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"

#include <QHashFunctions>
#include <QSet>

namespace velmora {

namespace {

constexpr qsizetype kCandidateDigestLength = 64;

// Uppercase is refused because identifiers are compared as exact text: the same digest in two
// spellings would pass as two different tasks.
bool isLowercaseHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
}

// The provider's raw value, ":" and exactly 64 lowercase hexadecimal digits.
bool hasCandidateIdentifier(const CodexTaskSnapshot& task)
{
    const QString prefix = rawValue(task.provider) + u':';
    if (!task.id.startsWith(prefix))
        return false;
    // The prefix test above guarantees that the slice stays within the id. An id that is just the
    // prefix gives an empty digest and fails the length check.
    const QStringView digest = QStringView(task.id).sliced(prefix.size());
    if (digest.size() != kCandidateDigestLength)
        return false;
    for (QChar c : digest) {
        if (!isLowercaseHexDigit(c))
            return false;
    }
    return true;
}

} // namespace

bool AgentActivityEnvelope::isValidCandidate(const CodexTaskSnapshot& task, std::int64_t version)
{
    if (agent_provider::isLegacyRosterProvider(task.provider))
        return false;
    // A provider whose schema version is 2 is therefore refused in a version 1 envelope but
    // accepted in a version 2 one.
    if (version < agent_provider::activitySchemaVersion(task.provider))
        return false;
    if (!task.observation || !task.observation->isWellFormed())
        return false;
    return hasCandidateIdentifier(task);
}

std::optional<QList<CodexTaskSnapshot>> AgentActivityEnvelope::roster(const QList<CodexTaskSnapshot>& legacyTasks) const
{
    // An unavailable envelope (version 0) yields nothing, whereas a version 1 envelope with empty
    // lists yields an empty roster; callers can tell the two apart.
    if (version != 1 && version != 2)
        return std::nullopt;
    if (legacyTasks.size() > maxRosterEntries || tasks.size() > maxRosterEntries
        || displayOrder.size() > maxRosterEntries)
        return std::nullopt;
    // Legacy tasks are checked for their provider only; the observation and identifier rules apply
    // to candidates.
    for (const CodexTaskSnapshot& task : legacyTasks) {
        if (!agent_provider::isLegacyRosterProvider(task.provider))
            return std::nullopt;
    }
    for (const CodexTaskSnapshot& task : tasks) {
        if (!isValidCandidate(task, version))
            return std::nullopt;
    }

    // At most twelve tasks: a linear search is all it takes.
    QList<const CodexTaskSnapshot*> all;
    // Holds pointers into the two source lists, which stay unchanged during the call; the tasks
    // are copied only into the result.
    all.reserve(legacyTasks.size() + tasks.size());
    for (const CodexTaskSnapshot& task : legacyTasks)
        all.push_back(&task);
    for (const CodexTaskSnapshot& task : tasks)
        all.push_back(&task);
    const auto find = [&all](const QString& id) -> const CodexTaskSnapshot* {
        for (const CodexTaskSnapshot* task : all) {
            if (task->id == id)
                return task;
        }
        return nullptr;
    };

    // Identifiers must be unique across both lists together. Otherwise find() would return the
    // first match, and a legacy task would hide a candidate with the same id.
    QSet<QString> ids;
    for (const CodexTaskSnapshot* task : all) {
        if (ids.contains(task->id))
            return std::nullopt;
        ids.insert(task->id);
    }
    // A repeated entry would put the same task into the roster twice.
    QSet<QString> ordered;
    for (const QString& id : displayOrder) {
        if (ordered.contains(id))
            return std::nullopt;
        ordered.insert(id);
    }

    QList<CodexTaskSnapshot> result;
    result.reserve(displayOrder.size());
    // With legacy tasks A and B, candidate C and the order C, A, the roster is C, A and B is
    // dropped.
    for (const QString& id : displayOrder) {
        const CodexTaskSnapshot* task = find(id);
        if (!task)
            return std::nullopt;
        result.push_back(*task);
    }
    return result;
}

AgentActivityEnvelope AgentActivityEnvelope::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    AgentActivityEnvelope envelope;
    envelope.version = object.required<std::int64_t>("version");
    envelope.tasks = object.required<QList<CodexTaskSnapshot>>("tasks");
    envelope.displayOrder = object.required<QStringList>("displayOrder");
    return envelope;
}

// Defined in this source file, so the template can be instantiated only here unless an explicit
// instantiation is added for use elsewhere.
template <class Encoder>
void AgentActivityEnvelope::encodeMembers(Encoder& e) const
{
    e.put("version", version)
        .put("tasks", tasks)
        .put("displayOrder", displayOrder);
}

boost::json::value AgentActivityEnvelope::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void AgentActivityEnvelope::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

// Covers the same members as the defaulted ==, so equal envelopes hash alike. Each list's size
// goes in before its elements to mark where one list ends and the next begins, and reordering the
// display order generally changes the hash.
size_t qHash(const AgentActivityEnvelope& envelope, size_t seed) noexcept
{
    seed = qHashMulti(seed, envelope.version, envelope.tasks.size());
    for (const CodexTaskSnapshot& task : envelope.tasks)
        seed = qHashMulti(seed, task);
    seed = qHashMulti(seed, envelope.displayOrder.size());
    for (const QString& id : envelope.displayOrder)
        seed = qHashMulti(seed, id);
    return seed;
}

} // namespace velmora
