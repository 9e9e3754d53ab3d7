#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

struct VelmoraQAConfiguration;

// The finishes of the weekly budget's day bars; the last three draw only an outline.
enum class VelmoraWeeklyBudgetBarStyle {
    matte,
    polished,
    satinGlass,
    frostedGlass,
    luminousEdges,
    softSatin,
    outline,
    doubleOutline,
    luminousOutline,
};

// The case name ("matte", "satinGlass", ...).
QString rawValue(VelmoraWeeklyBudgetBarStyle style);
// Exact, case-sensitive; any other text, the empty text included, gives nothing.
std::optional<VelmoraWeeklyBudgetBarStyle> fromRawValue(std::type_identity<VelmoraWeeklyBudgetBarStyle>,
                                                        QStringView text);
size_t qHash(VelmoraWeeklyBudgetBarStyle style, size_t seed = 0) noexcept;

namespace velmora_weekly_budget_bar_style {

const QList<VelmoraWeeklyBudgetBarStyle>& allCases();
std::optional<VelmoraWeeklyBudgetBarStyle> fromRawValue(QStringView text);
// The localized title ("Matte", "Satin Glass", ...).
QString title(VelmoraWeeklyBudgetBarStyle style);
// The finish a stored or carried raw value stands for: one that names no finish (the empty
// default included) is `luminousEdges`.
VelmoraWeeklyBudgetBarStyle resolved(QStringView rawValue);

// The defaults key (application-group suite) of the chosen finish: "weeklyBudgetBarStyle.v1",
// moved into the QA namespace while a QA configuration is active. Computed once per process.
QString storageKey();
// The same key for a given (possibly absent) QA configuration.
QString storageKey(const std::optional<VelmoraQAConfiguration>& configuration);

} // namespace velmora_weekly_budget_bar_style

} // namespace velmora
