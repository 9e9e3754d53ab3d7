#include "VelmoraRelay/model/codex_orbit_budget_ring.h"

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <cmath>

namespace velmora {

namespace {

constexpr RawValueRow<CodexOrbitBudgetRingKind> kKinds[] = {
    {CodexOrbitBudgetRingKind::weekly, "weekly"},
    {CodexOrbitBudgetRingKind::session, "session"},
    {CodexOrbitBudgetRingKind::sparkWeekly, "sparkWeekly"},
    {CodexOrbitBudgetRingKind::sparkFiveHour, "sparkFiveHour"},
};

} // namespace

QString rawValue(CodexOrbitBudgetRingKind kind) { return rawValueIn(kKinds, kind); }

std::optional<CodexOrbitBudgetRingKind> fromRawValue(std::type_identity<CodexOrbitBudgetRingKind>, QStringView text)
{
    return valueForRawIn(kKinds, text);
}

size_t qHash(CodexOrbitBudgetRingKind kind, size_t seed) noexcept { return ::qHash(rawValue(kind), seed); }

namespace codex_orbit_budget_ring_kind {

const QList<CodexOrbitBudgetRingKind>& allCases()
{
    static const QList<CodexOrbitBudgetRingKind> cases = allCasesIn(kKinds);
    return cases;
}

QString allowanceTitle(CodexOrbitBudgetRingKind kind)
{
    switch (kind) {
    case CodexOrbitBudgetRingKind::weekly: return localizedText(u"Weekly allowance");
    case CodexOrbitBudgetRingKind::session: return localizedText(u"Session allowance");
    case CodexOrbitBudgetRingKind::sparkWeekly: return localizedText(u"GPT-5.3 Spark weekly allowance");
    case CodexOrbitBudgetRingKind::sparkFiveHour: return localizedText(u"GPT-5.3 Spark five-hour allowance");
    }
    return {};
}

} // namespace codex_orbit_budget_ring_kind

namespace codex_usage_snapshot {

std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot, CodexUsageHorizon horizon)
{
    for (const auto& w : snapshot.windows) {
        if (w.horizon == horizon)
            return w;
    }
    return std::nullopt;
}

std::optional<CodexUsageWindow> primaryWindow(const CodexUsageSnapshot& snapshot)
{
    if (auto fiveHour = window(snapshot, CodexUsageHorizon::fiveHour))
        return fiveHour;
    if (auto week = window(snapshot, CodexUsageHorizon::week))
        return week;
    if (!snapshot.windows.isEmpty())
        return snapshot.windows.first();
    return std::nullopt;
}

std::optional<CodexUsageLimitWindow> allowanceWindow(const CodexUsageSnapshot& snapshot, CodexUsageHorizon horizon)
{
    for (const auto& w : snapshot.allowanceWindows) {
        if (w.horizon == horizon)
            return w;
    }
    return std::nullopt;
}

QList<CodexOrbitBudgetRing> orbitBudgetRings(const CodexUsageSnapshot& snapshot)
{
    QList<CodexOrbitBudgetRing> rings;
    CodexOrbitBudgetRing weekly{CodexOrbitBudgetRingKind::weekly, std::nullopt};
    if (const auto week = allowanceWindow(snapshot, CodexUsageHorizon::week))
        weekly.usedFraction = week->usedFraction;
    rings << weekly;
    if (const auto session = allowanceWindow(snapshot, CodexUsageHorizon::fiveHour))
        rings << CodexOrbitBudgetRing{CodexOrbitBudgetRingKind::session, session->usedFraction};
    return rings;
}

std::int64_t displayEpochSeconds(const CodexUsageSnapshot& snapshot, std::int64_t now,
                                 const std::optional<CodexUsageWindow>& window)
{
    if (snapshot.effectiveAvailability(now) != CodexUsageAvailability::stale)
        return now;
    const std::int64_t generated = snapshot.generatedAtEpochSeconds;
    if (!window || !window->durationMinutes)
        return generated;
    const std::int64_t minutes = *window->durationMinutes;
    if (minutes < 1 || minutes > 10080 || window->resetAtEpochSeconds < 1)
        return generated;
    const double observed = window->observedElapsedFraction;
    if (!(observed >= 0 && observed <= 1))
        return generated;
    // At most seven days, so the product and its rounding are exact enough and always fit.
    const double unelapsed = std::round((1 - observed) * double(minutes) * 60);
    const auto moment = checkedSub(window->resetAtEpochSeconds, std::int64_t(unelapsed));
    return moment ? *moment : generated;
}

} // namespace codex_usage_snapshot

} // namespace velmora
