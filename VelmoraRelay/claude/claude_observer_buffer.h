#pragma once

#include "VelmoraRelay/claude/claude_hook_metadata_event.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora {

// The answer to an observer poll, with its cursor and update records. JSON: compact UTF-8, keys in
// declaration order, absent values left out (null reads as absent), UUIDs as upper-case text.
struct ClaudeObserverSnapshot {
    // A client's position in an owner's stream.
    struct Cursor {
        // The buffer instance that `sequence` counts in; absent before the first snapshot.
        std::optional<QUuid> instanceID;
        std::int64_t sequence = 0;

        static Cursor fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    // One buffered update: a hook event or a usage reading.
    struct Update {
        std::int64_t sequence = 0;
        std::optional<ClaudeHookMetadataEvent> event;
        std::optional<ClaudeStatusLineUsage> usage;

        static Update fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
        friend bool operator==(const Update&, const Update&) = default;
    };

    static constexpr int kVersion = 1;
    static constexpr qsizetype kMaxBytes = 131'072;
    static constexpr int kMaxUpdates = 400;

    int version = kVersion;
    QUuid instanceID;
    std::int64_t sequence = 0;
    std::vector<Update> updates;

    // The snapshot of a poll answer's body when a client may apply it: at most 131,072 bytes,
    // version 1, a sequence of 0 or more, at most 400 updates, each numbered from 1 to the
    // snapshot's sequence and holding exactly one of an event and a usage reading.
    static std::optional<ClaudeObserverSnapshot> acceptedFrom(QByteArrayView body);

    static ClaudeObserverSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const ClaudeObserverSnapshot&, const ClaudeObserverSnapshot&) = default;
};

// The body of an observer poll.
struct ClaudeObserverRequest {
    // Names the Claude folder the polling copy watches.
    std::optional<QString> sourceID;
    ClaudeObserverSnapshot::Cursor cursor;

    static constexpr qsizetype kMaxBytes = 1'024;

    static ClaudeObserverRequest fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const ClaudeObserverRequest&, const ClaudeObserverRequest&) = default;
};

// The latest Claude updates, at most one per key: per session its newest event without a phase
// and its newest event with one, and the newest usage of each window (and of a reading without
// windows). At most 400 updates and 131,072 bytes of snapshot JSON; events expire after an hour.
// A plain value: each holder uses it on one queue.
class ClaudeObserverBuffer {
public:
    // A fresh buffer: a new random instance, sequence 0, no updates.
    ClaudeObserverBuffer();

    QUuid instanceID() const { return m_instanceID; }
    std::int64_t sequence() const { return m_sequence; }
    const std::map<QString, ClaudeObserverSnapshot::Update>& updates() const { return m_updates; }

    void recordMetadata(ClaudeHookMetadataEvent event);
    void recordUsage(const ClaudeStatusLineUsage& usage);
    // Drops events an hour old or older at `nowEpochSeconds`, then the oldest events while the
    // buffer is over its count or size bound.
    void prune(std::int64_t nowEpochSeconds);
    // The JSON of the updates after the cursor (all of them for another instance), ascending.
    std::optional<QByteArray> snapshot(const ClaudeObserverSnapshot::Cursor& after) const;

    static constexpr std::int64_t kEventLifetimeSeconds = 3'600;

private:
    QUuid m_instanceID;
    std::int64_t m_sequence = 0;
    std::map<QString, ClaudeObserverSnapshot::Update> m_updates;
};

} // namespace velmora
