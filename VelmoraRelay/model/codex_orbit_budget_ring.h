#pragma once

// The rings of the orbit budget view and the lookups that usage surfaces use to pick windows out of
// a usage snapshot by horizon and to decide at which moment a snapshot is drawn.

#include "VelmoraRelay/model/codex_usage_window.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

struct CodexUsageSnapshot;

// The kind of one ring of the orbit budget view. Declaration order is the order of all cases.
// Only `weekly` and `session` rings are ever built; the Spark kinds exist with their raw values
// and titles only.
enum class CodexOrbitBudgetRingKind {
    weekly,
    session,
    sparkWeekly,
    sparkFiveHour,
};

QString rawValue(CodexOrbitBudgetRingKind kind);
// Exact, case-sensitive; any other text gives nothing.
std::optional<CodexOrbitBudgetRingKind> fromRawValue(std::type_identity<CodexOrbitBudgetRingKind>, QStringView text);
size_t qHash(CodexOrbitBudgetRingKind kind, size_t seed = 0) noexcept;

namespace codex_orbit_budget_ring_kind {
const QList<CodexOrbitBudgetRingKind>& allCases();
// The kind's identity: its raw value.
inline QString id(CodexOrbitBudgetRingKind kind) { return rawValue(kind); }
// "Weekly allowance", "Session allowance", "GPT-5.3 Spark weekly allowance",
// "GPT-5.3 Spark five-hour allowance" (localized).
QString allowanceTitle(CodexOrbitBudgetRingKind kind);
} // namespace codex_orbit_budget_ring_kind

// One ring of the orbit budget view.
struct CodexOrbitBudgetRing {
    CodexOrbitBudgetRingKind kind = CodexOrbitBudgetRingKind::weekly;
    // None when the provider gave no allowance for the ring.
    std::optional<double> usedFraction;

    QString id() const { return rawValue(kind); }
    bool operator==(const CodexOrbitBudgetRing&) const = default;
};

namespace codex_usage_snapshot {

// The first usage window of the horizon, or none.
std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot, CodexUsageHorizon horizon);
// The five-hour window, else the week window, else the first, or none.
std::optional<CodexUsageWindow> primaryWindow(const CodexUsageSnapshot& snapshot);
// The first allowance window of the horizon, or none.
std::optional<CodexUsageLimitWindow> allowanceWindow(const CodexUsageSnapshot& snapshot, CodexUsageHorizon horizon);

// Always a weekly ring first (used share of the first weekly allowance, or none); a session ring
// follows only when the snapshot has a five-hour allowance.
QList<CodexOrbitBudgetRing> orbitBudgetRings(const CodexUsageSnapshot& snapshot);

// The moment at which the usage is drawn: `now` unless the snapshot is effectively stale at `now`;
// a stale snapshot is drawn at the moment its window was observed (reset minus the unelapsed part of
// the duration), or at its generation time when the window does not allow that reconstruction
// (no window, no or out-of-range duration, reset below 1, observed share not within 0 ... 1, or a
// moment that does not fit 64-bit seconds).
std::int64_t displayEpochSeconds(const CodexUsageSnapshot& snapshot, std::int64_t now,
                                 const std::optional<CodexUsageWindow>& window);

} // namespace codex_usage_snapshot

} // namespace velmora
