#pragma once

// The published picture: the task roster of every agent provider, the usage snapshots, the
// selected usage provider, the island preferences and a few display settings. Its JSON form is
// what the widget store, the relay, the widget extension, the island and peer devices exchange.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_reset_markers.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "VelmoraRelay/model/velmora_task_availability.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json.h"

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
struct WrittenObservation;
} // namespace velmora::json

namespace velmora {

class Clock;
class VelmoraContentStateEncodingError;
struct VelmoraPowerQueueSection;

// The values a producer passes to the standard construction next to the two task lists.
struct VelmoraContentStateDetails {
    std::int64_t generatedAtEpochSeconds = 0;
    std::optional<CodexUsageSnapshot> usage;
    std::optional<QMap<QString, CodexUsageSnapshot>> usageByProvider;
    // Normalized by the construction; a list that cannot be normalized becomes empty.
    std::optional<QStringList> enabledProviderIDs;
    std::optional<VelmoraIslandPreferences> islandPreferences;
    std::optional<bool> circadianAllowanceEnabled;
    std::optional<QString> weeklyBudgetBarStyleRawValue;
    std::optional<QString> rationGridBlockStyleRawValue;
    std::optional<CodexUsageResetMarkers> usageResetMarkers;
    std::optional<VelmoraTaskAvailability> tasksAvailability;
    std::optional<std::int64_t> tasksObservedAtEpochSeconds;
};

class VelmoraContentState {
public:
    using Details = VelmoraContentStateDetails;

    // The most tasks of a roster or legacy list, and of a roster that holds an activity task.
    static constexpr qsizetype kMaximumRosterTasks = 16;
    static constexpr qsizetype kMaximumActivityRosterTasks = 6;
    // The quota label limit of the compact usage form when none is set.
    static constexpr std::int64_t kDefaultActivityQuotaLabelLimit = 80;

    // ---- fields ----

    // The task roster of all providers, in display order.
    QList<CodexTaskSnapshot> rosterTasks;
    // The roster's tasks of activity providers, as the agent activity envelope carries them.
    QList<CodexTaskSnapshot> activityCandidates;
    // The tasks of legacy-roster providers: the list that older readers see.
    QList<CodexTaskSnapshot> legacyTasks;
    // The agent activity was unusable; the roster then holds the legacy tasks only.
    bool agentActivityUnavailable = false;
    // "tasks" carries the legacy list next to an envelope (true) or the roster itself (false).
    bool hasIndependentLegacyRoster = true;
    // Never coded: forces the flat task shape when writing.
    bool usesCompactTaskEncoding = false;
    // Never coded: the label limit of the compact usage form (kDefaultActivityQuotaLabelLimit when
    // absent).
    std::optional<std::int64_t> activityQuotaLabelLimit;
    // Never coded: a fixed drawing time (timeline entries, previews).
    std::optional<std::int64_t> presentationEpochSeconds;
    // Never coded: a floor of the drawing time when no fixed time is set.
    std::optional<std::int64_t> minimumPresentationEpochSeconds;
    std::int64_t generatedAtEpochSeconds = 0;
    // Usage of the selected provider (of Codex when none is selected).
    std::optional<CodexUsageSnapshot> usage;
    // Usage per provider, keyed by the provider's raw value.
    std::optional<QMap<QString, CodexUsageSnapshot>> usageByProvider;
    // Raw values of the enabled providers in provider order (see normalizedEnabledProviderIDs).
    std::optional<QStringList> enabledProviderIDs;
    // The provider whose usage `usage` holds.
    std::optional<AgentProvider> selectedUsageProvider;
    std::optional<VelmoraIslandPreferences> islandPreferences;
    std::optional<bool> circadianAllowanceEnabled;
    std::optional<QString> weeklyBudgetBarStyleRawValue;
    std::optional<QString> rationGridBlockStyleRawValue;
    std::optional<CodexUsageResetMarkers> usageResetMarkers;

    // How current the roster is, and when it was last observed; fixed at construction.
    std::optional<VelmoraTaskAvailability> tasksAvailability() const { return m_tasksAvailability; }
    std::optional<std::int64_t> tasksObservedAtEpochSeconds() const { return m_tasksObservedAtEpochSeconds; }

    // ---- construction ----

    // The empty state: no tasks, generated at 0, nothing optional.
    VelmoraContentState() = default;
    // Copied, moved and destroyed by functions compiled once, in its own source: inline, every
    // source that copies one would compile the member-wise code of all its lists again.
    VelmoraContentState(const VelmoraContentState& other);
    VelmoraContentState(VelmoraContentState&& other) noexcept;
    VelmoraContentState& operator=(const VelmoraContentState& other);
    VelmoraContentState& operator=(VelmoraContentState&& other) noexcept;
    ~VelmoraContentState();
    // The standard construction. The roster is the first 16 of `tasks`, or the first 6 as soon as
    // one of them comes from an activity provider; the legacy list is the legacy-provider tasks of
    // `legacyTasks` cut to the same limit; the candidates are the roster's activity tasks.
    VelmoraContentState(const QList<CodexTaskSnapshot>& tasks, const QList<CodexTaskSnapshot>& legacyTasks,
                        const Details& details);
    VelmoraContentState(const QList<CodexTaskSnapshot>& tasks, const QList<CodexTaskSnapshot>& legacyTasks);

    // The raw values of the providers named in `ids`, once each, in provider declaration order;
    // none when there are more than 13 entries or one names no provider.
    static std::optional<QStringList> normalizedEnabledProviderIDs(const QStringList& ids);

    // ---- JSON ----

    // Reads the envelope, flat and plain task shapes. An unreadable or unreconcilable
    // "agentActivity" is not an error: the roster is then the legacy tasks and
    // agentActivityUnavailable is true. Fails (json::DecodingError) for missing or malformed
    // "tasks" or "generatedAtEpochSeconds", a malformed optional member, and with "Invalid enabled
    // provider roster" at "enabledProviderIDs" for a list that cannot be normalized.
    static VelmoraContentState fromJson(const json::Decoder& decoder);
    // Writes the flat shape (compact task encoding, or no independent legacy roster) or the
    // envelope shape. Throws VelmoraContentStateEncodingError ("Invalid agent activity envelope")
    // when the envelope shape is chosen and its envelope would not reconcile. What it writes is
    // always read back by fromJson: "enabledProviderIDs" is written in its normalized form (an
    // empty list when the stored list cannot be normalized).
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    // toJson without exceptions.
    Expected<boost::json::value, VelmoraContentStateEncodingError> encoded() const;
    Expected<boost::json::value, VelmoraContentStateEncodingError> encoded(const json::CodingUserInfo& userInfo) const;
    // The written bytes; a failure of the JSON writer is reported as an encoding error too.
    Expected<QByteArray, VelmoraContentStateEncodingError> jsonData(const json::WriteOptions& options = {}) const;
    Expected<QByteArray, VelmoraContentStateEncodingError> jsonData(const json::WriteOptions& options,
                                                                   const json::CodingUserInfo& userInfo) const;

    // The bytes publishers compare to tell whether the content changed: the written object
    // without "generatedAtEpochSeconds" and "tasksObservedAtEpochSeconds", its usage members
    // without "generatedAtEpochSeconds", "observedAtEpochSeconds" and "elapsedFraction" at any
    // depth, written with sorted keys. Equal content gives equal bytes; none when the state cannot
    // be written.
    std::optional<QByteArray> comparisonData() const;

    // The encoded value (as encoded() gives it), shared read-only; none when the state cannot be
    // written. It, the comparison bytes and the sorted bytes are worked out once for the state's
    // content and kept with the state and its copies; a state whose fields changed since works
    // them out again.
    std::shared_ptr<const boost::json::value> sharedEncoded() const;
    // The written object with sorted keys, as a status body carries it; none when the state
    // cannot be written.
    std::optional<QByteArray> sortedJsonData() const;
    // The integer values at "generatedAtEpochSeconds" and "observedAtEpochSeconds" members at any
    // depth of the written "usage" and "usageByProvider" members, with their dotted paths
    // ("usage.windows.0.generatedAtEpochSeconds"), in the order the encoded value holds them;
    // worked out and kept with the sorted bytes. None when the state cannot be written.
    std::shared_ptr<const std::vector<json::WrittenObservation>> usageObservations() const;

    // The state with integer values set at usage paths ("usage.windows.0.resetAtEpochSeconds",
    // "usageByProvider.claude...", as a cloud-sync document's observations carry them). Only
    // existing values are replaced; other keys are ignored. When the patched state cannot be
    // written or read the state itself is kept. Either way the result is generated at the given
    // time.
    VelmoraContentState decodeUsage(const QMap<QString, std::int64_t>& observations,
                                    std::int64_t generatedAtEpochSeconds) const;

    // Marks acknowledged completions read: an idle or complete task whose observation is absent
    // or fresh at the drawing time and whose identifier maps to its update time becomes an idle,
    // read task without start time. The result is built again by the standard construction.
    VelmoraContentState applyingAcknowledgedCompletions(const QHash<QString, std::int64_t>& acknowledged,
                                                        std::int64_t nowEpochSeconds) const;

    // ---- drawing time ----

    // The time to draw at when the clock reads `nowEpochSeconds`: the fixed presentation time
    // when set, else the current time raised to the minimum presentation time.
    std::int64_t effectivePresentationEpochSeconds(std::int64_t nowEpochSeconds) const;
    std::int64_t effectivePresentationEpochSeconds(const Clock& clock) const;

    // ---- views ----
    // Every view recomputes from the fields. `nowEpochSeconds` is the clock's current time; the
    // drawing time t derived from it is effectivePresentationEpochSeconds(nowEpochSeconds).

    enum class HeadlineKind { error, requiresInput, thinking, complete, unknown, none };
    struct HeadlineStatus {
        std::int64_t count = 0;
        HeadlineKind kind = HeadlineKind::none;
        friend bool operator==(const HeadlineStatus&, const HeadlineStatus&) = default;
    };
    static constexpr std::size_t kTaskSlotCount = 6;

    // The roster as shown at t. Without any presentation time it is the roster itself; otherwise
    // tasks with a malformed observation and tasks observed an hour or more before t are dropped.
    QList<CodexTaskSnapshot> presentedRosterTasks(std::int64_t nowEpochSeconds) const;
    // Presented tasks of the phase whose status is known at `atEpochSeconds`; 0 for `unknown`.
    std::int64_t taskCount(CodexTaskPhase phase, std::int64_t atEpochSeconds, std::int64_t nowEpochSeconds) const;
    // Presented tasks of phase `unknown`, observations aside.
    std::int64_t unknownPhaseCount(std::int64_t nowEpochSeconds) const;
    // Presented tasks whose status is unknown at `atEpochSeconds`.
    std::int64_t unknownStatusCount(std::int64_t atEpochSeconds, std::int64_t nowEpochSeconds) const;
    // The first of error, requires input, thinking, complete (counted at t) and unknown phase that
    // has a task; none with count 0 otherwise.
    HeadlineStatus headlineStatus(std::int64_t nowEpochSeconds) const;
    // "Last known tasks", "Tasks unavailable" or "Task data error" while the roster is not
    // current; none for a current roster observed at a positive time, and without availability.
    std::optional<QString> availabilityText() const;
    // The one-line summary ("2 errors", "All quiet", ...), localized.
    QString activitySummary(std::int64_t nowEpochSeconds) const;
    // The first six presented tasks, then empty slots up to six.
    std::array<std::optional<CodexTaskSnapshot>, kTaskSlotCount> taskSlots(std::int64_t nowEpochSeconds) const;
    // The phase of each slot's task whose status is known at t; none for empty slots, phase
    // `unknown` and stale or malformed observations.
    std::array<std::optional<CodexTaskPhase>, kTaskSlotCount> taskSlotPhases(std::int64_t nowEpochSeconds) const;
    // The usage of one provider: `usage` when it is the selected one, else its entry in
    // `usageByProvider`, else `usage` for Codex while no provider is selected.
    std::optional<CodexUsageSnapshot> usageSnapshot(AgentProvider provider) const;
    // A copy prepared to show one provider's usage: `usage` is that provider's snapshot or a
    // placeholder generated at `nowEpochSeconds`, and reset markers are kept for Codex only.
    VelmoraContentState displayUsage(AgentProvider provider, std::int64_t nowEpochSeconds) const;

    // The presented tasks sorted into power-queue lanes at t: one section per lane that has a
    // task, in lane order, tasks in roster order.
    QList<VelmoraPowerQueueSection> powerQueueSections(std::int64_t nowEpochSeconds) const;

    // All fields except the four never-coded ones (compact task encoding, label limit and both
    // presentation times).
    friend bool operator==(const VelmoraContentState& a, const VelmoraContentState& b);

private:
    struct EncodedForm;
    // The encoded form last worked out for this state or the state it was copied from. Any
    // thread may read or replace it; a form is never changed once shared, only its lazily
    // written bytes are added, each once.
    class EncodedFormSlot {
    public:
        EncodedFormSlot() = default;
        EncodedFormSlot(const EncodedFormSlot& other) noexcept : m_form(other.m_form.load()) {}
        EncodedFormSlot& operator=(const EncodedFormSlot& other) noexcept
        {
            m_form.store(other.m_form.load());
            return *this;
        }
        std::shared_ptr<const EncodedForm> load() const { return m_form.load(); }
        void store(std::shared_ptr<const EncodedForm> form) const { m_form.store(std::move(form)); }

    private:
        mutable std::atomic<std::shared_ptr<const EncodedForm>> m_form;
    };

    // The members toJson writes, once for the tree and the direct writer; the usage members
    // ("usage", "usageByProvider") on their own too.
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
    template <class Encoder>
    void encodeUsageMembers(Encoder& encoder) const;

    // The kept form when it was worked out from fields equal to these, else a new one.
    std::shared_ptr<const EncodedForm> encodedForm() const;

    std::optional<VelmoraTaskAvailability> m_tasksAvailability;
    std::optional<std::int64_t> m_tasksObservedAtEpochSeconds;
    EncodedFormSlot m_encodedForm;
};

// Feeds exactly the fields that equality compares.
size_t qHash(const VelmoraContentState& state, size_t seed = 0) noexcept;

// The failure of writing a content state: an invalid value, with the state, the coding path at
// which it failed (the empty text at the root) and a description.
class VelmoraContentStateEncodingError : public std::exception {
public:
    enum class Kind { invalidValue };

    VelmoraContentStateEncodingError(const VelmoraContentState& value, QString codingPath, QString description);

    Kind kind() const { return Kind::invalidValue; }
    const VelmoraContentState& value() const { return *m_value; }
    const QString& codingPath() const { return m_codingPath; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::shared_ptr<const VelmoraContentState> m_value;
    QString m_codingPath;
    QString m_description;
    std::string m_what;
};

} // namespace velmora
