/*
 * Describes the subscription plans from one constant table and keeps the user's chosen plan per
 * provider in a small JSON text. Titles, captions, values and plan lists are all looked up in that
 * table, by enum position or by a scan. storingPlan takes the current text and returns a new one
 * for the caller to save, and storedPlan reads a choice back from it. The last part forms the
 * settings keys for the provider and the plans, which depend on the QA configuration.
 */
#include "VelmoraRelay/work_value/velmora_work_value_plan.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <boost/json.hpp>

#include <cmath>
#include <map>

namespace velmora {

namespace {

using Plan = VelmoraWorkValuePlan;

// The pages the values were taken from. None is published yet: a plan without a page offers no
// source link rather than one to an address that does not exist.
constexpr char kSubscriptionValueArticle[] = "";
constexpr char kCodingPlanComparison[] = "";
constexpr char kSubscriptionComparison[] = "";

constexpr char kCodexCaption[] = "GPT-6.1 Sol · agentic benchmark · Oct 5, 2026";
constexpr char kClaudeCaption[] = "Opus 5.5 · agentic benchmark · Oct 5, 2026";
constexpr char kTeamCaption[] = "Mixed-model benchmark · Oct 12, 2026";
constexpr char kGrokCaption[] = "Grok 4.7 · provisional benchmark · Sep 2026";

struct Row {
    Plan plan;
    // This text is what storingPlan writes and fromRawValue matches, so changing it makes choices
    // stored earlier read as no plan.
    const char* raw;
    const char* title; // UTF-8
    AgentProvider provider;
    double weeklyUSD;
    const char* caption;
    const char* source;
};

// Declaration order. The legacy plan's value here is the one before the cut-off.
const Row kRows[] = {
    {Plan::codexPlus, "codexPlus", "ChatGPT Plus", AgentProvider::codex, 50, kCodexCaption, kSubscriptionValueArticle},
    {Plan::codexPro100, "codexPro100", "ChatGPT Pro 100", AgentProvider::codex, 240, kCodexCaption,
     kSubscriptionValueArticle},
    {Plan::codexPro200, "codexPro200", "ChatGPT Pro 200", AgentProvider::codex, 480, kCodexCaption,
     kSubscriptionValueArticle},
    {Plan::codexPro200Legacy, "codexPro200Legacy", "Pro 200 · legacy allowance", AgentProvider::codex, 960,
     kCodexCaption, kSubscriptionValueArticle},
    {Plan::codexPro500, "codexPro500", "ChatGPT Pro 500", AgentProvider::codex, 1240, kCodexCaption,
     kSubscriptionValueArticle},
    {Plan::claudePro, "claudePro", "Claude Pro", AgentProvider::claude, 270, kClaudeCaption, kSubscriptionValueArticle},
    {Plan::claudeMax5, "claudeMax5", "Claude Max 5×", AgentProvider::claude, 1320, kClaudeCaption,
     kSubscriptionValueArticle},
    {Plan::claudeMax20, "claudeMax20", "Claude Max 20×", AgentProvider::claude, 2710, kClaudeCaption,
     kSubscriptionValueArticle},
    {Plan::claudeTeamStandard, "claudeTeamStandard", "Claude Team Standard", AgentProvider::claude, 170, kTeamCaption,
     kCodingPlanComparison},
    {Plan::claudeTeamPremium, "claudeTeamPremium", "Claude Team Premium", AgentProvider::claude, 860, kTeamCaption,
     kCodingPlanComparison},
    {Plan::superGrok, "superGrok", "SuperGrok", AgentProvider::grok, 45, kGrokCaption, kSubscriptionComparison},
    {Plan::superGrokPlus, "superGrokPlus", "SuperGrok Plus", AgentProvider::grok, 120, kGrokCaption,
     kSubscriptionComparison},
    {Plan::superGrokHeavy, "superGrokHeavy", "SuperGrok Heavy", AgentProvider::grok, 400, kGrokCaption,
     kSubscriptionComparison},
};

// The enum value is the index, so the rows have to stand in the enum's declaration order, counted
// from 0 without gaps. A plan added to the enum needs its row at the same position.
const Row& row(Plan plan) { return kRows[int(plan)]; }

// The plans text as provider → plan texts; nothing when it is not a JSON object of strings.
std::optional<std::map<std::string, std::string>> decodePlans(const QString& text)
{
    auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& member : parsed->get_object()) {
        // One value that isn't a string rejects the whole text, not just that member:
        // {"a":"codexPlus","b":5} gives nothing, even for "a".
        if (!member.value().is_string())
            return std::nullopt;
        out[std::string(member.key())] = std::string(member.value().get_string());
    }
    return out;
}

} // namespace

QString rawValue(VelmoraWorkValuePlan plan) { return QString::fromLatin1(row(plan).raw); }

// The unnamed first parameter only selects the overload for this enum, as a return type alone
// can't. The match is exact and case-sensitive: "codexPlus" is found, "codexplus" is not.
std::optional<VelmoraWorkValuePlan> fromRawValue(std::type_identity<VelmoraWorkValuePlan>, QStringView text)
{
    for (const auto& r : kRows) {
        if (text == QLatin1String(r.raw))
            return r.plan;
    }
    return std::nullopt;
}

// Equal plans have the same raw text, so hashing that text agrees with equality.
size_t qHash(VelmoraWorkValuePlan plan, size_t seed) noexcept { return qHash(rawValue(plan), seed); }

namespace velmora_work_value_plan {

const QList<VelmoraWorkValuePlan>& allCases()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The order is that of the table.
    static const QList<VelmoraWorkValuePlan> all = [] {
        QList<VelmoraWorkValuePlan> out;
        for (const auto& r : kRows)
            out << r.plan;
        return out;
    }();
    return all;
}

std::optional<VelmoraWorkValuePlan> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraWorkValuePlan>{}, text);
}

double weeklyValueUSD(VelmoraWorkValuePlan plan, double epochSeconds)
{
    if (plan == Plan::codexPro200Legacy) {
        // Only the legacy plan's value depends on the time. A moment half a second before the
        // cut-off truncates to the second before it and gives 960; from the cut-off on, the plan
        // takes the value of codexPro200, 480. The 960 also stands in the table, and the two have
        // to change together.
        const double whole = std::trunc(epochSeconds);
        return whole < double(kLegacyCutOffEpochSeconds) ? 960 : row(Plan::codexPro200).weeklyUSD;
    }
    return row(plan).weeklyUSD;
}

double weeklyValueUSD(VelmoraWorkValuePlan plan, const QDateTime& date)
{
    // Dividing as a double keeps the milliseconds, so 1500 ms becomes 1.5 s; the overload above
    // does the truncating.
    return weeklyValueUSD(plan, double(date.toMSecsSinceEpoch()) / 1000.0);
}

// Titles and captions contain characters such as × and ·, so they are decoded as UTF-8. The raw
// names are plain ASCII, for which Latin-1 is enough.
QString title(VelmoraWorkValuePlan plan) { return localizedText(QString::fromUtf8(row(plan).title)); }
QString benchmarkCaption(VelmoraWorkValuePlan plan) { return localizedText(QString::fromUtf8(row(plan).caption)); }
QUrl sourceURL(VelmoraWorkValuePlan plan) { return QUrl(QString::fromLatin1(row(plan).source)); }
AgentProvider provider(VelmoraWorkValuePlan plan) { return row(plan).provider; }

QList<VelmoraWorkValuePlan> plans(AgentProvider provider)
{
    QList<VelmoraWorkValuePlan> out;
    for (const auto& r : kRows) {
        if (r.provider == provider)
            out << r.plan;
    }
    return out;
}

// The sample isn't simply the highest-valued plan: codexPro500 has a higher weekly value than the
// codexPro200 chosen here. A provider without a case falls to the default and has no sample.
std::optional<VelmoraWorkValuePlan> samplePlan(AgentProvider provider)
{
    switch (provider) {
    case AgentProvider::codex: return Plan::codexPro200;
    case AgentProvider::claude: return Plan::claudeMax20;
    case AgentProvider::grok: return Plan::superGrokHeavy;
    default: return std::nullopt;
    }
}

std::optional<VelmoraWorkValuePlan> storedPlan(AgentProvider provider, const QString& plansJSON)
{
    const auto stored = decodePlans(plansJSON);
    if (!stored)
        return std::nullopt;
    const auto it = stored->find(rawValue(provider).toStdString());
    if (it == stored->end())
        return std::nullopt;
    const auto plan = fromRawValue(QString::fromStdString(it->second));
    // A known plan filed under the wrong provider counts as no choice, for example "codexPlus"
    // stored under the claude provider. The namespace is spelled out because the parameter hides
    // the function of the same name.
    if (!plan || velmora_work_value_plan::provider(*plan) != provider)
        return std::nullopt;
    return plan;
}

QString storingPlan(std::optional<VelmoraWorkValuePlan> plan, AgentProvider provider, const QString& plansJSON)
{
    // Text that can't be decoded counts as empty, so the result then holds at most this provider's
    // entry. Otherwise the other providers' entries are carried over unchanged, even when their
    // plan names aren't known here.
    auto stored = decodePlans(plansJSON).value_or(std::map<std::string, std::string>{});
    const std::string key = rawValue(provider).toStdString();
    // Passing no plan, or one of another provider, removes the entry, so storedPlan finds nothing
    // for this provider afterwards.
    if (plan && velmora_work_value_plan::provider(*plan) == provider)
        stored[key] = rawValue(*plan).toStdString();
    else
        stored.erase(key);
    // std::map keeps the keys sorted, and the object keeps the order it is built in.
    boost::json::object object;
    for (const auto& [k, v] : stored)
        object[k] = v;
    auto bytes = json::write(boost::json::value(std::move(object)));
    // An empty string means that writing failed. Removing the last entry still gives a JSON
    // object, just one without members.
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

} // namespace velmora_work_value_plan

namespace velmora_work_value_keys {

QString providerKey()
{
    // The configuration is consulted only on the first call; a later change to it doesn't alter
    // the key for the rest of the run.
    static const QString key = providerKey(VelmoraQAConfiguration::current());
    return key;
}

QString plansKey()
{
    static const QString key = plansKey(VelmoraQAConfiguration::current());
    return key;
}

// Takes the configuration as an argument and bypasses the remembered key, so a key can be formed
// for any given configuration.
QString providerKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return VelmoraQAConfiguration::defaultsKey(configuration, QString::fromLatin1(kProviderKey));
}

QString plansKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return VelmoraQAConfiguration::defaultsKey(configuration, QString::fromLatin1(kPlansKey));
}

AgentProvider resolvedProvider(const std::optional<QString>& stored)
{
    // A missing choice and an unrecognised one both resolve to codex, so callers get a usable
    // provider in either case.
    if (!stored)
        return AgentProvider::codex;
    return agent_provider::fromRawValue(*stored).value_or(AgentProvider::codex);
}

} // namespace velmora_work_value_keys

} // namespace velmora
