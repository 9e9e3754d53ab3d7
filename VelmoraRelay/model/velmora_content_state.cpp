/*
 * Holds a state's task lists, usage and preferences, and turns them into JSON and back.
 * Construction and decoding both split and trim the tasks into a roster, its non-legacy candidates
 * and a legacy list. encodeMembers decides which members are written, and the tree, the sorted
 * bytes and the directly written comparison bytes all go through it. These results are worked out
 * on demand and kept in an EncodedForm, which is used again as long as it still describes the
 * state's fields.
 */
#include "VelmoraRelay/model/velmora_content_state.h"

#include "VelmoraRelay/model/agent_activity_envelope.h"
#include "VelmoraRelay/model/agent_activity_usage_payload.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/json_object_writer.h"
#include "VelmoraRelay/platform/json_tree_arena.h"

#include <boost/json.hpp>

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

namespace velmora {

namespace {

constexpr std::string_view kTasksKey = "tasks";
constexpr std::string_view kAgentActivityKey = "agentActivity";
constexpr std::string_view kSchemaVersionKey = "agentActivitySchemaVersion";
constexpr std::string_view kGeneratedAtKey = "generatedAtEpochSeconds";
constexpr std::string_view kUsageKey = "usage";
constexpr std::string_view kUsageByProviderKey = "usageByProvider";
constexpr std::string_view kEnabledProviderIDsKey = "enabledProviderIDs";
constexpr std::string_view kIslandPreferencesKey = "islandPreferences";
constexpr std::string_view kCircadianAllowanceKey = "circadianAllowanceEnabled";
constexpr std::string_view kTasksAvailabilityKey = "tasksAvailability";
constexpr std::string_view kTasksObservedAtKey = "tasksObservedAtEpochSeconds";
constexpr std::string_view kSelectedUsageProviderKey = "selectedUsageProvider";
constexpr std::string_view kUsageResetMarkersKey = "usageResetMarkers";
constexpr std::string_view kWeeklyBudgetBarStyleKey = "weeklyBudgetBarStyleRawValue";
constexpr std::string_view kRationGridBlockStyleKey = "rationGridBlockStyleRawValue";

const QString kInvalidEnvelope = QStringLiteral("Invalid agent activity envelope");

bool isLegacy(const CodexTaskSnapshot& task) { return agent_provider::isLegacyRosterProvider(task.provider); }

QList<CodexTaskSnapshot> firstTasks(const QList<CodexTaskSnapshot>& tasks, qsizetype count)
{
    // first() needs a count within the list, so the count is capped: 3 tasks with a count of 6
    // give all 3.
    return tasks.first(std::min(tasks.size(), count));
}

QList<CodexTaskSnapshot> tasksWhere(const QList<CodexTaskSnapshot>& tasks, bool legacy)
{
    // Keeps the order of the input, so calling this once with true and once with false splits a
    // list without losing or reordering tasks.
    QList<CodexTaskSnapshot> out;
    for (const auto& task : tasks) {
        if (isLegacy(task) == legacy)
            out << task;
    }
    return out;
}

// The largest activity schema version among the tasks' providers; 1 for no task.
std::int64_t activitySchemaVersion(const QList<CodexTaskSnapshot>& tasks)
{
    int version = 1;
    for (const auto& task : tasks)
        version = std::max(version, agent_provider::activitySchemaVersion(task.provider));
    return version;
}

QStringList taskIDs(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    out.reserve(tasks.size());
    for (const auto& task : tasks)
        out << task.id;
    return out;
}

// The envelope written next to the legacy tasks, or none when it would not reconcile.
std::optional<AgentActivityEnvelope> writtenEnvelope(const VelmoraContentState& state)
{
    AgentActivityEnvelope envelope;
    envelope.version = activitySchemaVersion(state.activityCandidates);
    envelope.tasks = state.activityCandidates;
    // The candidates hold just the non-legacy tasks, while the display order names tasks of both
    // kinds. From it a reader can put the two lists back into one roster.
    envelope.displayOrder = taskIDs(firstTasks(state.rosterTasks, AgentActivityEnvelope::maxRosterEntries));
    // A trial run of what the reader does, with the same cut of the legacy tasks that
    // encodeMembers writes beside the envelope. A mismatch therefore shows while writing and not
    // at the receiver.
    if (!envelope.roster(firstTasks(state.legacyTasks, AgentActivityEnvelope::maxRosterEntries)))
        return std::nullopt;
    return envelope;
}

// The members of the usage values that change without the content changing.
constexpr std::string_view kVolatileUsageKeys[] = {"generatedAtEpochSeconds", "observedAtEpochSeconds",
                                                   "elapsedFraction"};

constexpr qsizetype kSortedBytesReserve = 16 * 1024;

constexpr std::string_view kUsageMemberKeys[] = {kUsageKey, kUsageByProviderKey};

// The top-level members that change without the content changing.
constexpr std::string_view kVolatileRootKeys[] = {kGeneratedAtKey, kTasksObservedAtKey};

// Has to name the same keys as kUsageMemberKeys: the comparison bytes are written by that list
// when they come straight from the fields, and by this test when they are cut from the sorted
// bytes or the tree.
bool isUsageMember(std::string_view key) { return key == kUsageKey || key == kUsageByProviderKey; }

// An array index written in plain decimal digits.
std::optional<std::size_t> arrayIndex(QStringView piece)
{
    // The largest number of 18 digits is below 2^63, so the sum below cannot overflow a 64-bit
    // index.
    if (piece.isEmpty() || piece.size() > 18)
        return std::nullopt;
    std::size_t index = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // "12" gives 1 and then 1 * 10 + 2 = 12. Leading zeros are accepted, so "007" reads as 7.
        index = index * 10 + std::size_t(c.unicode() - u'0');
    }
    return index;
}

// Sets the integer at the path when every piece of it exists; nothing is created.
void setExistingValue(boost::json::value& root, const QStringList& path, std::int64_t integer)
{
    // Walks down one piece at a time; a piece is a key in an object and an index in an array. A
    // scalar met before the path ends stops the walk with the tree unchanged. An empty path would
    // replace the root itself, but decodeUsage passes at least one piece.
    boost::json::value* current = &root;
    for (const QString& piece : path) {
        if (current->is_object()) {
            const QByteArray key = piece.toUtf8();
            boost::json::value* next =
                current->get_object().if_contains(boost::json::string_view(key.constData(), std::size_t(key.size())));
            if (!next)
                return;
            current = next;
        } else if (current->is_array()) {
            auto& array = current->get_array();
            const auto index = arrayIndex(piece);
            if (!index || *index >= array.size())
                return;
            current = &array[*index];
        } else {
            return;
        }
    }
    *current = integer;
}

size_t hashTasks(size_t seed, const QList<CodexTaskSnapshot>& tasks) noexcept
{
    // The count goes in first because several lists are hashed one after another. Without it,
    // moving the last task of one list to the front of the next would give the same hash.
    seed = qHashMulti(seed, tasks.size());
    for (const auto& task : tasks)
        seed = qHashMulti(seed, task);
    return seed;
}

} // namespace

// ---- construction ----

VelmoraContentState::VelmoraContentState(const VelmoraContentState& other) = default;
VelmoraContentState::VelmoraContentState(VelmoraContentState&& other) noexcept = default;
VelmoraContentState& VelmoraContentState::operator=(const VelmoraContentState& other) = default;
VelmoraContentState& VelmoraContentState::operator=(VelmoraContentState&& other) noexcept = default;
VelmoraContentState::~VelmoraContentState() = default;

VelmoraContentState::VelmoraContentState(const QList<CodexTaskSnapshot>& tasks,
                                         const QList<CodexTaskSnapshot>& legacyTasks)
    : VelmoraContentState(tasks, legacyTasks, Details{})
{
}

VelmoraContentState::VelmoraContentState(const QList<CodexTaskSnapshot>& tasks,
                                         const QList<CodexTaskSnapshot>& legacyTasksArgument, const Details& details)
{
    // Also true for an empty list, which therefore takes the limit of the legacy roster. A single
    // non-legacy task switches the limit for both lists below.
    const bool allLegacy = std::all_of(tasks.cbegin(), tasks.cend(), isLegacy);
    const qsizetype limit = allLegacy ? kMaximumRosterTasks : kMaximumActivityRosterTasks;
    rosterTasks = firstTasks(tasks, limit);
    // Filtered before it is cut, so other tasks take up no places. With a limit of 2, the list
    // legacy, other, legacy keeps both legacy tasks; cutting first would keep one.
    legacyTasks = firstTasks(tasksWhere(legacyTasksArgument, true), limit);
    // Taken from the roster after trimming, so each candidate is also in the roster.
    activityCandidates = tasksWhere(rosterTasks, false);

    generatedAtEpochSeconds = details.generatedAtEpochSeconds;
    usage = details.usage;
    usageByProvider = details.usageByProvider;
    // A list that does not normalize becomes an empty list, which is not the same as none: no list
    // in the details leaves the field unset.
    if (details.enabledProviderIDs)
        enabledProviderIDs = normalizedEnabledProviderIDs(*details.enabledProviderIDs).value_or(QStringList{});
    islandPreferences = details.islandPreferences;
    circadianAllowanceEnabled = details.circadianAllowanceEnabled;
    weeklyBudgetBarStyleRawValue = details.weeklyBudgetBarStyleRawValue;
    rationGridBlockStyleRawValue = details.rationGridBlockStyleRawValue;
    usageResetMarkers = details.usageResetMarkers;
    m_tasksAvailability = details.tasksAvailability;
    m_tasksObservedAtEpochSeconds = details.tasksObservedAtEpochSeconds;
}

std::optional<QStringList> VelmoraContentState::normalizedEnabledProviderIDs(const QStringList& ids)
{
    const QList<AgentProvider>& providers = agent_provider::allCases();
    // Counted before duplicates are merged: with three known providers, a list of four ids is
    // refused even if it repeats one of them.
    if (ids.size() > providers.size())
        return std::nullopt;
    // One mark for each known provider. Marking merges duplicates, and reading the marks in order
    // gives the order of allCases: for known providers A, B, C the ids C, A, C give A, C.
    QList<bool> named(providers.size(), false);
    for (const QString& id : ids) {
        const auto provider = agent_provider::fromRawValue(id);
        // One unknown id refuses the whole list instead of being skipped.
        if (!provider)
            return std::nullopt;
        // Relies on allCases listing each provider that fromRawValue can return, since indexOf
        // gives -1 for one it does not find.
        named[providers.indexOf(*provider)] = true;
    }
    QStringList out;
    for (qsizetype i = 0; i < providers.size(); ++i) {
        if (named[i])
            out << rawValue(providers[i]);
    }
    return out;
}

// ---- JSON ----

VelmoraContentState VelmoraContentState::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraContentState state;

    const auto readTasks = object.required<QList<CodexTaskSnapshot>>(kTasksKey);
    // The uncut list in readTasks is still needed below, where the envelope is matched against it
    // and the roster may be taken from it.
    state.legacyTasks = firstTasks(tasksWhere(readTasks, true), kMaximumRosterTasks);

    // With an envelope, the tasks member holds the legacy tasks and the envelope the others.
    // Without one, the tasks member is the whole roster.
    if (object.hasValue(kAgentActivityKey)) {
        std::optional<QList<CodexTaskSnapshot>> roster;
        AgentActivityEnvelope envelope;
        try {
            // Reading the envelope and matching it with the tasks share one try block, since
            // either failure leads to the same fallback. Other exceptions pass through.
            envelope = object.required<AgentActivityEnvelope>(kAgentActivityKey);
            roster = envelope.roster(readTasks);
        } catch (const json::DecodingError&) {
            // An envelope that does not read is the same as one that does not reconcile.
            roster.reset();
        }
        if (roster) {
            state.rosterTasks = std::move(*roster);
            // The envelope's tasks may be moved out now, because the roster has already been built
            // from them.
            state.activityCandidates = std::move(envelope.tasks);
            state.agentActivityUnavailable = false;
        } else {
            // The legacy tasks stand in for the roster. The flag set below makes encodeMembers
            // write the unavailable marker, so the condition survives another round of writing and
            // reading.
            state.rosterTasks = state.legacyTasks;
            state.activityCandidates.clear();
            state.agentActivityUnavailable = true;
        }
        // Holds in both cases above: the presence of the member decides this, not whether it could
        // be read.
        state.hasIndependentLegacyRoster = true;
    } else {
        state.rosterTasks = firstTasks(readTasks, kMaximumRosterTasks);
        state.activityCandidates = tasksWhere(state.rosterTasks, false);
        // A plain list without a schema version and without non-legacy tasks counts as a legacy
        // roster of its own. Anything else is the compact form, and encodeMembers uses this flag
        // to write the same form again.
        state.hasIndependentLegacyRoster = !object.hasValue(kSchemaVersionKey) && state.activityCandidates.isEmpty();
    }

    state.generatedAtEpochSeconds = object.required<std::int64_t>(kGeneratedAtKey);
    state.usage = object.optional<CodexUsageSnapshot>(kUsageKey);
    state.selectedUsageProvider = object.optional<AgentProvider>(kSelectedUsageProviderKey);
    state.usageByProvider = object.optional<QMap<QString, CodexUsageSnapshot>>(kUsageByProviderKey);
    if (const auto ids = object.optional<QStringList>(kEnabledProviderIDsKey)) {
        // Stricter than construction: where the constructor falls back to an empty list, a bad
        // list here makes the whole read fail.
        state.enabledProviderIDs = normalizedEnabledProviderIDs(*ids);
        if (!state.enabledProviderIDs)
            object.failCorrupted(kEnabledProviderIDsKey, QStringLiteral("Invalid enabled provider roster"));
    }
    state.islandPreferences = object.optional<VelmoraIslandPreferences>(kIslandPreferencesKey);
    state.circadianAllowanceEnabled = object.optional<bool>(kCircadianAllowanceKey);
    state.weeklyBudgetBarStyleRawValue = object.optional<QString>(kWeeklyBudgetBarStyleKey);
    state.rationGridBlockStyleRawValue = object.optional<QString>(kRationGridBlockStyleKey);
    state.usageResetMarkers = object.optional<CodexUsageResetMarkers>(kUsageResetMarkersKey);
    state.m_tasksAvailability = object.optional<VelmoraTaskAvailability>(kTasksAvailabilityKey);
    state.m_tasksObservedAtEpochSeconds = object.optional<std::int64_t>(kTasksObservedAtKey);
    return state;
}

template <class Encoder>
void VelmoraContentState::encodeMembers(Encoder& e) const
{
    // Two forms are possible. The compact one puts the whole roster into the tasks member next to
    // a schema version; the other keeps legacy tasks there and puts the rest into an envelope.
    if (usesCompactTaskEncoding || !hasIndependentLegacyRoster) {
        // The version covers the whole roster, also the tasks beyond the six written.
        e.put(kSchemaVersionKey, activitySchemaVersion(rosterTasks));
        e.put(kTasksKey, firstTasks(rosterTasks, kMaximumActivityRosterTasks));
    } else {
        // With an envelope beside them, the legacy tasks are cut to the size writtenEnvelope
        // checked against. On their own they are written in full.
        e.put(kTasksKey, activityCandidates.isEmpty() ? legacyTasks
                                                      : firstTasks(legacyTasks, AgentActivityEnvelope::maxRosterEntries));
        // Tested first, so a state marked unavailable writes the marker and not an envelope,
        // whatever candidates it holds.
        if (agentActivityUnavailable) {
            e.put(kAgentActivityKey, AgentActivityEnvelope::unavailable());
        } else if (!activityCandidates.isEmpty()) {
            // Thrown rather than left out, since dropping the envelope would lose the candidates
            // silently. encoded turns the exception into a result; the direct writers catch it and
            // leave their bytes unset.
            const auto envelope = writtenEnvelope(*this);
            if (!envelope)
                throw VelmoraContentStateEncodingError(*this, QString(), kInvalidEnvelope);
            e.put(kAgentActivityKey, *envelope);
        }
    }

    e.put(kGeneratedAtKey, generatedAtEpochSeconds);
    e.putIfPresent(kSelectedUsageProviderKey, selectedUsageProvider);
    encodeUsageMembers(e);
    if (enabledProviderIDs) {
        // The reader refuses a list that does not normalize; such a list is written as the
        // standard construction would have kept it, so that the state stays readable.
        e.put(kEnabledProviderIDsKey, normalizedEnabledProviderIDs(*enabledProviderIDs).value_or(QStringList{}));
    }
    e.putIfPresent(kIslandPreferencesKey, islandPreferences);
    e.putIfPresent(kCircadianAllowanceKey, circadianAllowanceEnabled);
    e.putIfPresent(kWeeklyBudgetBarStyleKey, weeklyBudgetBarStyleRawValue);
    e.putIfPresent(kRationGridBlockStyleKey, rationGridBlockStyleRawValue);
    e.putIfPresent(kUsageResetMarkersKey, usageResetMarkers);
    e.putIfPresent(kTasksAvailabilityKey, m_tasksAvailability);
    e.putIfPresent(kTasksObservedAtKey, m_tasksObservedAtEpochSeconds);
}

template <class Encoder>
void VelmoraContentState::encodeUsageMembers(Encoder& e) const
{
    // With a selected provider the usage is written as a payload that carries a label limit;
    // without one it is written plainly. A missing usage takes the second branch and writes no
    // member.
    if (usage && selectedUsageProvider) {
        const AgentActivityUsagePayload payload{*usage,
                                                activityQuotaLabelLimit.value_or(kDefaultActivityQuotaLabelLimit)};
        if constexpr (std::is_same_v<Encoder, json::DirectObjectEncoder>) {
            // The payload's form, written as its toJson builds it.
            json::DirectWriter& writer = e.writer();
            // The member is written by hand here and not through the encoder, so the test for
            // omitted keys must be made by hand as well.
            if (!writer.omits(kUsageKey)) {
                writer.key(kUsageKey);
                payload.usage.writeJson(writer, e.userInfo(), payload.labelLimit);
            }
        } else {
            // Has to give the same member as the direct branch above, because the tree and the
            // sorted bytes describe one state.
            e.putValue(kUsageKey, payload.toJson(e.userInfo()));
        }
    } else {
        e.putIfPresent(kUsageKey, usage);
    }
    e.putIfPresent(kUsageByProviderKey, usageByProvider);
}

boost::json::value VelmoraContentState::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

Expected<boost::json::value, VelmoraContentStateEncodingError> VelmoraContentState::encoded() const
{
    return encoded(json::CodingUserInfo{});
}

Expected<boost::json::value, VelmoraContentStateEncodingError>
VelmoraContentState::encoded(const json::CodingUserInfo& userInfo) const
{
    // Turns just the encoding error into a result; an exception of another kind, such as a failed
    // allocation, goes on to the caller.
    try {
        return toJson(userInfo);
    } catch (const VelmoraContentStateEncodingError& error) {
        return unexpected(error);
    }
}

Expected<QByteArray, VelmoraContentStateEncodingError> VelmoraContentState::jsonData(const json::WriteOptions& options) const
{
    return jsonData(options, json::CodingUserInfo{});
}

Expected<QByteArray, VelmoraContentStateEncodingError>
VelmoraContentState::jsonData(const json::WriteOptions& options, const json::CodingUserInfo& userInfo) const
{
    auto value = encoded(userInfo);
    if (!value)
        return unexpected(value.error());
    // The second place where writing can fail: the tree was built, but its text could not be
    // written. The caller gets the same error type, with the writer's message and no coding path.
    auto bytes = json::write(*value, options);
    if (!bytes)
        return unexpected(VelmoraContentStateEncodingError(*this, QString(), bytes.error().message));
    return std::move(bytes).value();
}

// A snapshot of a state together with the outputs derived from it. The snapshot stays as it was
// made, while the outputs are filled in on first use. They are mutable because the form is shared
// as const, and a once_flag guards each step so that several threads may ask at the same time.
struct VelmoraContentState::EncodedForm {
    explicit EncodedForm(const VelmoraContentState& state) : source(state)
    {
        // The kept copy holds no form of its own: forms never chain.
        source.m_encodedForm.store(nullptr);
    }

    // Also the fields that equality leaves out: some of them change what is written.
    bool describes(const VelmoraContentState& state) const
    {
        return source.usesCompactTaskEncoding == state.usesCompactTaskEncoding
               && source.activityQuotaLabelLimit == state.activityQuotaLabelLimit
               && source.presentationEpochSeconds == state.presentationEpochSeconds
               && source.minimumPresentationEpochSeconds == state.minimumPresentationEpochSeconds
               // The generation time first: a new state mostly differs there.
               && source.generatedAtEpochSeconds == state.generatedAtEpochSeconds && source == state;
    }

    // The fields the form was worked out from.
    VelmoraContentState source;

    // The encoded tree, built only when asked for: the bytes are written from the fields.
    mutable std::once_flag treeBuilt;
    mutable std::optional<boost::json::value> value;

    mutable std::once_flag sortedWritten;
    // Set once the sorted bytes were worked out (whether or not they could be written).
    mutable std::atomic<bool> sortedTried{false};
    // Still empty after sortedWritten has run when the state could not be written; the attempt is
    // not repeated.
    mutable std::optional<QByteArray> sorted;
    // Where each top-level member ("key":value) stands in the sorted bytes, in their order.
    mutable std::vector<json::DirectWriter::WrittenMember> sortedMembers;
    // Set together with the sorted bytes, so it stays null when those could not be written.
    mutable std::shared_ptr<const std::vector<json::WrittenObservation>> observations;
    mutable std::once_flag comparisonWritten;
    mutable std::optional<QByteArray> comparison;

    const std::optional<boost::json::value>& tree() const
    {
        std::call_once(treeBuilt, [this] {
            // The kept tree comes from one arena, sealed before the form is shared: copies made
            // of it later allocate from the heap.
            json::TreeArena arena;
            json::CodingUserInfo userInfo;
            userInfo.setStorage(arena.storage());
            // On an encoding error the value stays empty, and the flag keeps later calls from
            // trying again. Callers have to test the result before using it.
            if (auto encodedValue = source.encoded(userInfo))
                value = std::move(*encodedValue);
            arena.seal();
        });
        return value;
    }

    // The top-level members of the tree in the byte order of their keys.
    std::vector<const boost::json::key_value_pair*> membersInKeyOrder() const
    {
        // The caller must have checked that the tree exists and is an object. The returned
        // pointers lead into the kept tree and are valid as long as this form is.
        const boost::json::object& object = tree()->get_object();
        std::vector<const boost::json::key_value_pair*> members;
        members.reserve(object.size());
        for (const auto& member : object)
            members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const boost::json::key_value_pair* a, const boost::json::key_value_pair* b) { return a->key() < b->key(); });
        return members;
    }

    void writeSorted() const
    {
        // Straight from the fields, each object's members put in key order as it ends; the
        // observations of the usage members are noted on the way.
        json::WriteOptions options;
        options.sortedKeys = true;
        json::DirectWriter writer(options);
        // A full roster with usage is some kilobytes; the bytes grow from there if need be.
        writer.reserve(kSortedBytesReserve);
        // Names the members whose observations the writer should collect; they are taken over at
        // the end, once the bytes are known to be good.
        writer.setObservedRootKeys(kUsageMemberKeys);
        const json::CodingUserInfo userInfo;
        // Runs on each way out, failures included, and after the results have been assigned. The
        // release store pairs with the acquire load in writeComparison, so a thread that sees true
        // also sees what was written before it.
        const auto tried = qScopeGuard([this] { sortedTried.store(true, std::memory_order_release); });
        try {
            json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { source.encodeMembers(encoder); });
        } catch (const VelmoraContentStateEncodingError&) {
            return;
        }
        auto bytes = writer.finish();
        if (!bytes)
            return;
        // A small state keeps no more room than it needs (shrinking stays in place).
        if (bytes->capacity() > 2 * bytes->size())
            bytes->squeeze();
        sorted = std::move(*bytes);
        // The positions count from the start of the finished bytes. Shrinking the buffer above
        // changes its capacity and not its content, so they still fit.
        sortedMembers = writer.rootMembers();
        observations = std::make_shared<const std::vector<json::WrittenObservation>>(writer.takeObservations());
    }

    // The comparison bytes written straight from the fields, the volatile members left out;
    // false when the state cannot be written.
    bool writeComparisonDirectly() const
    {
        json::WriteOptions options;
        options.sortedKeys = true;
        json::DirectWriter writer(options);
        writer.reserve(kSortedBytesReserve);
        // The first list is dropped at the top level; the third is dropped inside the members
        // named by the second. The same key elsewhere in the state is not covered by these lists.
        writer.setOmissions({kVolatileRootKeys, kUsageMemberKeys, kVolatileUsageKeys});
        const json::CodingUserInfo userInfo;
        // A failure leaves comparison untouched, so writeComparison can still try its other ways.
        try {
            json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { source.encodeMembers(encoder); });
        } catch (const VelmoraContentStateEncodingError&) {
            return false;
        }
        auto bytes = writer.finish();
        if (!bytes)
            return false;
        if (bytes->capacity() > 2 * bytes->size())
            bytes->squeeze();
        comparison = std::move(*bytes);
        return true;
    }

    void writeComparison() const
    {
        // Most states are compared without ever being sent: their comparison bytes are written
        // on their own. Once the sorted bytes exist, they are cut from those.
        if (!sortedTried.load(std::memory_order_acquire) && writeComparisonDirectly())
            return;
        json::WriteOptions options;
        options.sortedKeys = true;
        // Takes the place of the writer's omissions on the two slower ways below, which start from
        // output that still has these members.
        const auto volatileMember = [](std::string_view key) {
            return std::find(std::begin(kVolatileRootKeys), std::end(kVolatileRootKeys), key) != std::end(kVolatileRootKeys);
        };
        // Reached when the sorted bytes were already tried or when direct writing failed. In the
        // first case this makes sure that the work is finished, in the second it does the work
        // now.
        std::call_once(sortedWritten, [this] { writeSorted(); });
        if (sorted) {
            // The sorted members as they stand, runs of them at a time; the usage members
            // copied without their volatile members.
            json::DirectWriter writer(options);
            writer.reserve(sorted->size());
            // The members arrive in key order already, so the writer need not sort them again.
            writer.beginObject(json::DirectWriter::MemberOrder::asWritten);
            const QByteArrayView bytes(*sorted);
            // The open run of bytes to copy, from the start of its first member to the end of its
            // last; a start of -1 means that no run is open.
            qsizetype runBegin = -1;
            qsizetype runEnd = -1;
            // Copies the open run, with the commas between its members, in one piece. If a stands
            // at 1 to 10, b at 11 to 20, a volatile member at 21 to 40 and c at 41 to 50, the
            // bytes 1 to 20 and 41 to 50 are copied.
            const auto flush = [&] {
                if (runBegin >= 0)
                    writer.writtenMembers(bytes.sliced(runBegin, runEnd - runBegin));
                runBegin = -1;
            };
            QByteArray kept;
            for (const json::DirectWriter::WrittenMember& member : sortedMembers) {
                if (volatileMember(member.key)) {
                    flush();
                } else if (isUsageMember(member.key)) {
                    flush();
                    // The key as written (these keys need no escapes), then the value without
                    // the volatile members.
                    const qsizetype keyLength = qsizetype(member.key.size()) + 3;
                    kept.clear();
                    kept.reserve(member.end - member.begin);
                    kept.append(bytes.sliced(member.begin, keyLength));
                    json::appendWithoutMembers(kept, bytes.sliced(member.begin + keyLength, member.end - member.begin - keyLength),
                                               kVolatileUsageKeys);
                    writer.writtenMembers(kept);
                } else {
                    // Only the first member of a run sets the start; each further one just moves
                    // the end.
                    if (runBegin < 0)
                        runBegin = member.begin;
                    runEnd = member.end;
                }
            }
            // The last run has no later member to close it, so it is copied here.
            flush();
            writer.endObject();
            // If this fails, comparison stays empty. The tree is not tried, since that way is
            // meant for states without sorted bytes.
            if (auto written = writer.finish())
                comparison = std::move(*written);
            return;
        }
        // Also guards membersInKeyOrder, which opens the tree as an object without a test of its
        // own.
        if (!tree() || !tree()->is_object())
            return;
        // Some value cannot be written; it may stand where the comparison leaves it out.
        json::ObjectWriter writer(options);
        // The tree keeps its members in the order they were added, so they are sorted here to give
        // the same key order as the other two ways.
        for (const boost::json::key_value_pair* member : membersInKeyOrder()) {
            if (volatileMember(member->key()))
                continue;
            if (isUsageMember(member->key()))
                writer.memberOmitting(member->key(), member->value(), kVolatileUsageKeys);
            else
                writer.member(member->key(), member->value());
        }
        if (auto written = writer.finish())
            comparison = std::move(*written);
    }
};

std::shared_ptr<const VelmoraContentState::EncodedForm> VelmoraContentState::encodedForm() const
{
    std::shared_ptr<const EncodedForm> form = m_encodedForm.load();
    // The state's fields can change after a form was made, so a kept form is compared with them
    // before it is used. A stale one is replaced and not updated, as other holders may still be
    // reading it.
    if (form && form->describes(*this))
        return form;
    form = std::make_shared<const EncodedForm>(*this);
    // Two threads may each build a form at the same time, and the later store stays. Both results
    // are valid, because each caller holds its own form through the returned pointer.
    m_encodedForm.store(form);
    return form;
}

std::shared_ptr<const boost::json::value> VelmoraContentState::sharedEncoded() const
{
    std::shared_ptr<const EncodedForm> form = encodedForm();
    if (!form->tree())
        return nullptr;
    // Taken before the form is moved from. The returned pointer shares ownership of the whole form
    // while pointing at the tree inside it, so the tree lives as long as the caller holds on to
    // it.
    const boost::json::value* value = &*form->value;
    return std::shared_ptr<const boost::json::value>(std::move(form), value);
}

std::optional<QByteArray> VelmoraContentState::sortedJsonData() const
{
    const std::shared_ptr<const EncodedForm> form = encodedForm();
    // The first caller does the work and others wait for it. usageObservations uses the same flag,
    // so asking for both writes the state once.
    std::call_once(form->sortedWritten, [&] { form->writeSorted(); });
    return form->sorted;
}

std::shared_ptr<const std::vector<json::WrittenObservation>> VelmoraContentState::usageObservations() const
{
    const std::shared_ptr<const EncodedForm> form = encodedForm();
    std::call_once(form->sortedWritten, [&] { form->writeSorted(); });
    // Null when the state could not be written, so callers must test it.
    return form->observations;
}

std::optional<QByteArray> VelmoraContentState::comparisonData() const
{
    const std::shared_ptr<const EncodedForm> form = encodedForm();
    std::call_once(form->comparisonWritten, [&] { form->writeComparison(); });
    // States that differ just in the left-out times and fractions give equal bytes, which makes
    // this the value to compare for a change of content.
    return form->comparison;
}

VelmoraContentState VelmoraContentState::decodeUsage(const QMap<QString, std::int64_t>& observations,
                                                     std::int64_t generatedAt) const
{
    // Starts as a plain copy, so whichever step below fails, the caller gets this state with the
    // new generation time.
    VelmoraContentState result = *this;
    // The lambda makes each return leave just the patching, and not the method.
    [&] {
        const auto bytes = jsonData();
        if (!bytes)
            return;
        auto root = json::parse(*bytes);
        if (!root)
            return;
        for (auto it = observations.cbegin(); it != observations.cend(); ++it) {
            const QString& key = it.key();
            // The dot is part of the test: it lets "usage.x" through but not
            // "usageResetMarkers.x", which also begins with usage. Keys outside the two usage
            // members are skipped.
            if (!key.startsWith(u"usage.") && !key.startsWith(u"usageByProvider."))
                continue;
            // "usage.a.0.b" becomes usage, a, 0, b. A path that does not exist in this state is
            // ignored, and the remaining observations are still applied.
            setExistingValue(*root, key.split(u'.', Qt::SkipEmptyParts), it.value());
        }
        const auto patched = json::write(*root);
        if (!patched)
            return;
        // Reading the patched text again applies the same checks as any other input. On success
        // the whole result is replaced, so fields that the JSON does not carry start from their
        // defaults.
        auto decoded = json::decodeJson<VelmoraContentState>(*patched);
        if (decoded)
            result = std::move(decoded).value();
    }();
    // Comes after the patching because a decoded result brings the old generation time with it.
    result.generatedAtEpochSeconds = generatedAt;
    return result;
}

VelmoraContentState VelmoraContentState::applyingAcknowledgedCompletions(
    const QHash<QString, std::int64_t>& acknowledged, std::int64_t nowEpochSeconds) const
{
    // Freshness is judged at the time the state is drawn for, which can differ from the time
    // passed in.
    const std::int64_t t = effectivePresentationEpochSeconds(nowEpochSeconds);
    // Used on all three lists below, so a task that stands in more than one of them changes in
    // each the same way.
    const auto mapped = [&](const QList<CodexTaskSnapshot>& tasks) {
        QList<CodexTaskSnapshot> out = tasks;
        if (acknowledged.isEmpty())
            return out;
        for (auto& task : out) {
            // Tasks in any other phase are left alone, even when an acknowledgement names them.
            if (task.phase != CodexTaskPhase::idle && task.phase != CodexTaskPhase::complete)
                continue;
            // A task whose observation is no longer fresh keeps its state; one without an
            // observation passes on to the next test.
            if (task.observation && !task.observation->isFresh(t))
                continue;
            const auto it = acknowledged.constFind(task.id);
            // An acknowledgement counts for one exact update. If it was given for time 100 and the
            // task has since been updated at 120, the task stays as it is.
            if (it == acknowledged.cend() || it.value() != task.updatedAtEpochSeconds)
                continue;
            task.phase = CodexTaskPhase::idle;
            task.isCompletionRead = true;
            task.startedAtEpochSeconds.reset();
        }
        return out;
    };

    // Carries over what the constructor accepts; the fields it has no place for are set on the
    // result afterwards.
    Details details;
    details.generatedAtEpochSeconds = generatedAtEpochSeconds;
    details.usage = usage;
    details.usageByProvider = usageByProvider;
    details.enabledProviderIDs = enabledProviderIDs;
    details.islandPreferences = islandPreferences;
    details.circadianAllowanceEnabled = circadianAllowanceEnabled;
    details.weeklyBudgetBarStyleRawValue = weeklyBudgetBarStyleRawValue;
    details.rationGridBlockStyleRawValue = rationGridBlockStyleRawValue;
    details.usageResetMarkers = usageResetMarkers;
    details.tasksAvailability = m_tasksAvailability;
    details.tasksObservedAtEpochSeconds = m_tasksObservedAtEpochSeconds;

    VelmoraContentState result(mapped(rosterTasks), mapped(legacyTasks), details);
    // The constructor derives the candidates from the trimmed roster. They are replaced by this
    // state's own, because a state read from an envelope keeps the envelope's tasks, which need
    // not be the same list.
    result.activityCandidates = mapped(activityCandidates);
    result.agentActivityUnavailable = agentActivityUnavailable;
    // Set by hand as well, since the constructor does not take it and encodeMembers chooses the
    // written form by it.
    result.hasIndependentLegacyRoster = hasIndependentLegacyRoster;
    result.presentationEpochSeconds = presentationEpochSeconds;
    result.selectedUsageProvider = selectedUsageProvider;
    return result;
}

// ---- drawing time ----

std::int64_t VelmoraContentState::effectivePresentationEpochSeconds(std::int64_t nowEpochSeconds) const
{
    // A fixed presentation time wins over both the minimum and the current time.
    if (presentationEpochSeconds)
        return *presentationEpochSeconds;
    // A lower bound: with a minimum of 120, a current time of 100 gives 120 and a current time of
    // 130 gives 130.
    if (minimumPresentationEpochSeconds && *minimumPresentationEpochSeconds > nowEpochSeconds)
        return *minimumPresentationEpochSeconds;
    return nowEpochSeconds;
}

std::int64_t VelmoraContentState::effectivePresentationEpochSeconds(const Clock& clock) const
{
    return effectivePresentationEpochSeconds(std::int64_t(clock.nowEpochSeconds()));
}

// ---- equality ----

bool operator==(const VelmoraContentState& a, const VelmoraContentState& b)
{
    // Leaves out the compact flag, the label limit and the two presentation times. Equal states
    // can therefore be written differently, which is why EncodedForm::describes compares those
    // fields in addition.
    return a.rosterTasks == b.rosterTasks && a.activityCandidates == b.activityCandidates
           && a.legacyTasks == b.legacyTasks && a.agentActivityUnavailable == b.agentActivityUnavailable
           && a.hasIndependentLegacyRoster == b.hasIndependentLegacyRoster
           && a.generatedAtEpochSeconds == b.generatedAtEpochSeconds && a.usage == b.usage
           && a.usageByProvider == b.usageByProvider && a.enabledProviderIDs == b.enabledProviderIDs
           && a.selectedUsageProvider == b.selectedUsageProvider && a.islandPreferences == b.islandPreferences
           && a.circadianAllowanceEnabled == b.circadianAllowanceEnabled
           && a.weeklyBudgetBarStyleRawValue == b.weeklyBudgetBarStyleRawValue
           && a.rationGridBlockStyleRawValue == b.rationGridBlockStyleRawValue
           && a.usageResetMarkers == b.usageResetMarkers && a.tasksAvailability() == b.tasksAvailability()
           && a.tasksObservedAtEpochSeconds() == b.tasksObservedAtEpochSeconds();
}

size_t qHash(const VelmoraContentState& s, size_t seed) noexcept
{
    // May take in just the fields that operator== compares; with any other field, equal states
    // could get different hashes and be missed in a hash table.
    seed = hashTasks(seed, s.rosterTasks);
    seed = hashTasks(seed, s.activityCandidates);
    seed = hashTasks(seed, s.legacyTasks);
    seed = qHashMulti(seed, s.agentActivityUnavailable, s.hasIndependentLegacyRoster, s.generatedAtEpochSeconds);
    seed = hashOptional(seed, s.usage);
    // The presence is hashed separately, so that no map and an empty map do not feed the same
    // input.
    seed = qHashMulti(seed, s.usageByProvider.has_value());
    if (s.usageByProvider) {
        seed = qHashMulti(seed, s.usageByProvider->size());
        // QMap iterates in key order, so equal maps feed the hash the same sequence however they
        // were filled.
        for (auto it = s.usageByProvider->cbegin(); it != s.usageByProvider->cend(); ++it)
            seed = qHashMulti(seed, it.key(), it.value());
    }
    seed = qHashMulti(seed, s.enabledProviderIDs.has_value());
    if (s.enabledProviderIDs) {
        seed = qHashMulti(seed, s.enabledProviderIDs->size());
        // The order counts here, as it does in the comparison of the two lists.
        for (const QString& id : *s.enabledProviderIDs)
            seed = qHashMulti(seed, id);
    }
    seed = hashOptional(seed, s.selectedUsageProvider);
    seed = hashOptional(seed, s.islandPreferences);
    seed = hashOptional(seed, s.circadianAllowanceEnabled);
    seed = hashOptional(seed, s.weeklyBudgetBarStyleRawValue);
    seed = hashOptional(seed, s.rationGridBlockStyleRawValue);
    seed = hashOptional(seed, s.usageResetMarkers);
    seed = hashOptional(seed, s.tasksAvailability());
    seed = hashOptional(seed, s.tasksObservedAtEpochSeconds());
    return seed;
}

// ---- encoding error ----

VelmoraContentStateEncodingError::VelmoraContentStateEncodingError(const VelmoraContentState& value,
                                                                   QString codingPath, QString description)
    : m_value(std::make_shared<const VelmoraContentState>(value)),
      m_codingPath(std::move(codingPath)),
      m_description(std::move(description))
{
    // Built from the members, because the parameters have been moved from by now. The path "a.b"
    // with the description "bad" gives "a.b: bad"; without a path the description stands alone.
    m_what = (m_codingPath.isEmpty() ? m_description : m_codingPath + QStringLiteral(": ") + m_description).toStdString();
}

} // namespace velmora
