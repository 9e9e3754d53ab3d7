#pragma once

// The subscription plans whose weekly allowance the fixed-benchmark work value prices, with their
// weekly API-equivalent value in US dollars, and the plan the user chose per provider, kept as a
// small JSON object ({"claude":"claudeMax20","codex":"codexPro200"}: provider to plan, keys
// sorted, no white space) in the application-group defaults suite that the widgets read too.

#include "VelmoraRelay/model/agent_provider.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <type_traits>

namespace velmora {

struct VelmoraQAConfiguration;

enum class VelmoraWorkValuePlan {
    codexPlus,
    codexPro100,
    codexPro200,
    codexPro200Legacy,
    codexPro500,
    claudePro,
    claudeMax5,
    claudeMax20,
    claudeTeamStandard,
    claudeTeamPremium,
    superGrok,
    superGrokPlus,
    superGrokHeavy,
};

// The case name.
QString rawValue(VelmoraWorkValuePlan plan);
std::optional<VelmoraWorkValuePlan> fromRawValue(std::type_identity<VelmoraWorkValuePlan>, QStringView text);
size_t qHash(VelmoraWorkValuePlan plan, size_t seed = 0) noexcept;

namespace velmora_work_value_plan {

// When the legacy Pro 200 allowance ends: 2026-10-29 00:00:00 UTC.
constexpr std::int64_t kLegacyCutOffEpochSeconds = 1'793'232'000;

const QList<VelmoraWorkValuePlan>& allCases();
std::optional<VelmoraWorkValuePlan> fromRawValue(QStringView text);

// The weekly value in US dollars at `epochSeconds` (only the legacy plan depends on it; the
// seconds are truncated toward zero first).
double weeklyValueUSD(VelmoraWorkValuePlan plan, double epochSeconds);
double weeklyValueUSD(VelmoraWorkValuePlan plan, const QDateTime& date);
// Looked up in the application language.
QString title(VelmoraWorkValuePlan plan);
QString benchmarkCaption(VelmoraWorkValuePlan plan);
// The public page the value was taken from; not localized.
QUrl sourceURL(VelmoraWorkValuePlan plan);
AgentProvider provider(VelmoraWorkValuePlan plan);

// The plans of a provider in declaration order (none for a provider without plans).
QList<VelmoraWorkValuePlan> plans(AgentProvider provider);
// The plan shown with sample usage: codexPro200, claudeMax20, superGrokHeavy; none otherwise.
std::optional<VelmoraWorkValuePlan> samplePlan(AgentProvider provider);

// The plan stored for `provider` in the plans text: none when the text is no JSON object of
// strings, holds no entry for the provider, names an unknown plan or one of another provider.
std::optional<VelmoraWorkValuePlan> storedPlan(AgentProvider provider, const QString& plansJSON);
// The plans text with the provider's entry set to `plan` (removed for no plan or a plan of
// another provider); other providers' entries stay. A damaged text is replaced by a fresh object.
QString storingPlan(std::optional<VelmoraWorkValuePlan> plan, AgentProvider provider, const QString& plansJSON);

} // namespace velmora_work_value_plan

// The two defaults keys of the stored choice (application-group suite), with the QA prefix while
// a QA configuration is loaded; worked out once per process.
namespace velmora_work_value_keys {
constexpr char kProviderKey[] = "workValue.provider.v1";
constexpr char kPlansKey[] = "workValue.fixedPlans.v1";

QString providerKey();
QString plansKey();
QString providerKey(const std::optional<VelmoraQAConfiguration>& configuration);
QString plansKey(const std::optional<VelmoraQAConfiguration>& configuration);

// The provider a stored provider value stands for: an unknown or missing value is codex.
AgentProvider resolvedProvider(const std::optional<QString>& stored);
} // namespace velmora_work_value_keys

} // namespace velmora
