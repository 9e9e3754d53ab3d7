#pragma once

#include "VelmoraRelay/claude/claude_usage_window.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class DefaultsStore;
struct ClaudeStatusLineUsage;

// The last known Claude subscription windows (the five-hour session window and the week), as
// Claude Code's status-line command and the usage plug-in report them. Decides whether the reading
// is current or stale, keeps it in the defaults so that it survives a restart (for the Claude
// folder it was read from, and only until the relay binding changes), and offers it as a one-line
// status text and as the shared usage snapshot of the provider `claude`.
//
// Main thread only; nothing here blocks or fails. The owner calls refresh(now) now and then so that
// resets and the 15-minute limit show without new readings.
class ClaudeUsageStore : public QObject {
    Q_OBJECT
public:
    static constexpr char kCacheKey[] = "claudeLastKnownUsage.v1";
    static constexpr char kRelayContextKey[] = "claudeLastKnownUsage.relayContext";
    // A saved reading longer than this is deleted unread.
    static constexpr qsizetype kMaxCacheBytes = 16'384;
    // A reading this old is stale.
    static constexpr std::int64_t kFreshnessSeconds = 900;

    struct State {
        enum class Kind {
            available,   // the reading is current
            stale,       // the last known reading, with an explanation
            unavailable, // nothing to show, with an explanation
            idle,        // waiting for Claude activity
        };
        Kind kind = Kind::idle;
        // For available and stale.
        std::vector<ClaudeUsageWindow> windows;
        // The earliest observation time of the windows, for available and stale.
        QDateTime fetchedAt;
        // For stale and unavailable.
        QString reason;

        static State available(std::vector<ClaudeUsageWindow> windows, QDateTime fetchedAt);
        static State stale(std::vector<ClaudeUsageWindow> windows, QDateTime fetchedAt, QString reason);
        static State unavailable(QString reason);
        static State idle();

        friend bool operator==(const State&, const State&) = default;
    };

    // One window and when the reading that carried it was received.
    struct Observation {
        ClaudeUsageWindow window;
        QDateTime observedAt;

        // {"window", "observedAt"}; times in Claude's date coding.
        static Observation fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

        friend bool operator==(const Observation&, const Observation&) = default;
    };

    // The saved reading: {"sourceID", "observations"}, both required.
    struct Cache {
        QString sourceID;
        std::vector<Observation> observations;

        static Cache fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    // The reasons of stale and unavailable states (handed on as they stand).
    static QString noWindowsReason();
    static QString resetReason();
    static QString waitingReason();
    static QString savedReadingReason();

    // Idle, with no callback, no source and no observations.
    explicit ClaudeUsageStore(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);
    ClaudeUsageStore(std::shared_ptr<DefaultsStore> defaults, Clock& clock, QObject* parent = nullptr);
    ~ClaudeUsageStore() override;

    const State& state() const { return m_state; }
    // Called after every change of the state, with the new state.
    void setOnStateChange(std::function<void(const State&)> handler) { m_onStateChange = std::move(handler); }

    const std::optional<QString>& sourceID() const { return m_sourceID; }
    const std::vector<Observation>& observations() const { return m_observations; }
    QDateTime stateObservedAt() const { return m_stateObservedAt; }

    // Replaces the state (nothing happens when it is equal to the current one).
    void setState(const State& state);
    // Takes the windows of a reading that are at least as new as those held for their horizon,
    // saves them for the current source and recomputes the state at the reading's receipt time.
    // A reading without windows makes the state stale (windows held) or unavailable.
    void accept(const ClaudeStatusLineUsage& usage);
    // Recomputes the state from the observations held: stale with `staleReason` or the reset
    // reason once a window has reset, stale with `staleReason` when one is given, stale after 900 s,
    // else available. Without observations nothing changes.
    void refresh(const QDateTime& now, const std::optional<QString>& staleReason = std::nullopt);
    // Switches to the readings of another Claude folder (the standardised path of the authorised
    // folder; none when none is authorised): idle, then the saved reading of that folder when one
    // is valid (stale). A saved reading that is not valid is deleted. The same source does nothing.
    void restoreSavedUsage(const std::optional<QString>& sourceID, const QDateTime& now);
    // The current relay binding (opaque text). A different one than stored deletes the saved
    // reading; the first call of an installation does too.
    void setRelayContext(const QString& context);
    // Empties the observations, deletes the saved reading and goes idle.
    void clearSavedUsage();

    // None while available; "Last known · " and how long ago while stale; the reason while
    // unavailable; "Waiting for Claude activity" while idle.
    std::optional<QString> statusText() const;
    // The shared usage snapshot of the state.
    CodexUsageSnapshot displayState() const;

    // The observation time of each horizon held.
    std::map<ClaudeUsageHorizon, QDateTime> observedAtByHorizon() const;
    // The snapshot of some windows: unavailable with "Claude reported no allowance windows." when
    // there are none. Each window's elapsed share is taken at its horizon's observation time, else
    // at `fetchedAt`, else at the fallback.
    static CodexUsageSnapshot makeSnapshot(const std::vector<ClaudeUsageWindow>& windows,
                                           const std::optional<QDateTime>& fetchedAt,
                                           CodexUsageAvailability availability, const std::optional<QString>& message,
                                           const std::map<ClaudeUsageHorizon, QDateTime>& observedAtByHorizon,
                                           std::int64_t fallbackEpochSeconds);

signals:
    // After every change of the state.
    void stateChanged();

private:
    void saveObservations();
    // The saved observations of `sourceID`, when the saved reading passes every check.
    std::optional<std::vector<Observation>> savedObservations(const QString& sourceID, const QDateTime& now) const;

    State m_state;
    std::function<void(const State&)> m_onStateChange;
    std::shared_ptr<DefaultsStore> m_defaults;
    Clock& m_clock;
    std::optional<QString> m_sourceID;
    std::vector<Observation> m_observations;
    QDateTime m_stateObservedAt;
};

} // namespace velmora
