#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace boost::json {
class value;
}

namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

// The compact carrier of the activity providers' tasks next to a content state's legacy tasks,
// with the display order of the whole roster.
struct AgentActivityEnvelope {
    // Activity schema version: 0 marks unavailable agent activity; 1 and 2 are valid versions.
    std::int64_t version = 0;
    // The activity candidates (tasks of providers outside the legacy roster).
    QList<CodexTaskSnapshot> tasks;
    // Identifiers of the roster's tasks (legacy tasks and candidates) in display order.
    QStringList displayOrder;

    // The most legacy tasks, candidates and display-order entries that reconcile.
    static constexpr qsizetype maxRosterEntries = 6;

    // {"version": 0, "tasks": [], "displayOrder": []}.
    static AgentActivityEnvelope unavailable() { return {}; }

    // The task is an activity candidate at the version: its provider is not a legacy-roster
    // provider and its schema version is at most `version`, it carries a well-formed observation
    // (fresh or not), and its id is the provider's raw value, ":" and 64 lowercase hex digits.
    static bool isValidCandidate(const CodexTaskSnapshot& task, std::int64_t version);

    // The roster rebuilt from the legacy tasks and the candidates in display order, or nothing when
    // the envelope does not reconcile (bad version, more than six entries in any list, a legacy task
    // of an activity provider, an invalid candidate, repeated identifiers, a display-order entry
    // that names no task). Tasks the display order leaves out are not in the roster.
    std::optional<QList<CodexTaskSnapshot>> roster(const QList<CodexTaskSnapshot>& legacyTasks) const;

    // {"version", "tasks", "displayOrder"}: always written, all required when read.
    static AgentActivityEnvelope fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;

    friend bool operator==(const AgentActivityEnvelope&, const AgentActivityEnvelope&) = default;
};

// Feeds the version, the number of tasks and each task, the number of display-order entries and
// each entry.
size_t qHash(const AgentActivityEnvelope& envelope, size_t seed = 0) noexcept;

} // namespace velmora
