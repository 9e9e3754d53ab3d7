#include "VelmoraRelay/relay/velmora_publication_attribution.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

#include <set>

namespace velmora {

namespace {

using Origin = VelmoraPublicationAttribution::Origin;
using Reason = VelmoraPublicationAttribution::Reason;

constexpr RawValueRow<Origin> kOrigins[] = {
    {Origin::ordinaryChange, "ordinary_change"},
    {Origin::explicitRefresh, "explicit_refresh"},
    {Origin::bootstrapRecovery, "bootstrap_recovery"},
    {Origin::retry, "retry"},
};

constexpr RawValueRow<Reason> kReasons[] = {
    {Reason::initialState, "initial_state"},
    {Reason::taskMembershipOrder, "task_membership_order"},
    {Reason::taskPhase, "task_phase"},
    {Reason::taskRevision, "task_revision"},
    {Reason::taskDisplayContent, "task_display_content"},
    {Reason::primaryUsage, "primary_usage"},
    {Reason::providerUsage, "provider_usage"},
    {Reason::resetCreditValues, "reset_credit_values"},
    {Reason::workValue, "work_value"},
    {Reason::explicitPresentationRefresh, "explicit_presentation_refresh"},
    {Reason::otherSemantic, "other_semantic"},
};

using OptionalValue = const boost::json::value*;

// Equal when both are absent, or both serialise to the same bytes with sorted keys.
bool jsonEqual(OptionalValue a, OptionalValue b)
{
    if (!a || !b)
        return !a && !b;
    const auto left = json::write(*a, {.sortedKeys = true});
    const auto right = json::write(*b, {.sortedKeys = true});
    return left && right && *left == *right;
}

bool jsonEqual(const boost::json::value& a, const boost::json::value& b) { return jsonEqual(&a, &b); }

OptionalValue member(const boost::json::object& object, std::string_view key) { return object.if_contains(key); }

boost::json::object without(boost::json::object object, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys)
        object.erase(key);
    return object;
}

// "tasks" as a list of objects; anything else counts as no tasks.
std::vector<const boost::json::object*> tasksOf(const boost::json::object& state)
{
    std::vector<const boost::json::object*> tasks;
    const OptionalValue value = member(state, "tasks");
    if (!value || !value->is_array())
        return tasks;
    for (const boost::json::value& task : value->get_array()) {
        if (!task.is_object())
            return {};
        tasks.push_back(&task.get_object());
    }
    return tasks;
}

std::string identifierOf(const boost::json::object& task)
{
    const OptionalValue id = member(task, "id");
    if (!id || !id->is_string())
        return {};
    return std::string(id->get_string());
}

// The member without "workValue" when it is an object; otherwise as it is (or absent).
std::optional<boost::json::value> usageWithoutWork(const boost::json::object& state)
{
    const OptionalValue usage = member(state, "usage");
    if (!usage)
        return std::nullopt;
    if (!usage->is_object())
        return *usage;
    return boost::json::value(without(usage->get_object(), {"workValue"}));
}

std::optional<boost::json::value> providerUsageWithoutWork(const boost::json::object& state)
{
    const OptionalValue usage = member(state, "usageByProvider");
    if (!usage)
        return std::nullopt;
    if (!usage->is_object())
        return *usage;
    boost::json::object providers = usage->get_object();
    for (auto& entry : providers) {
        if (entry.value().is_object())
            entry.value().get_object().erase("workValue");
    }
    return boost::json::value(std::move(providers));
}

boost::json::value workValuesOf(const boost::json::object& state)
{
    boost::json::object values;
    if (const OptionalValue usage = member(state, "usage"); usage && usage->is_object()) {
        if (const OptionalValue work = member(usage->get_object(), "workValue"))
            values["primary"] = *work;
    }
    if (const OptionalValue providers = member(state, "usageByProvider"); providers && providers->is_object()) {
        const boost::json::object& byProvider = providers->get_object();
        const bool allObjects =
            std::all_of(byProvider.begin(), byProvider.end(), [](const auto& entry) { return entry.value().is_object(); });
        if (allObjects) {
            for (const auto& entry : byProvider) {
                if (const OptionalValue work = member(entry.value().get_object(), "workValue"))
                    values[std::string("provider:") + std::string(entry.key())] = *work;
            }
        }
    }
    return values;
}

bool optionalJsonEqual(const std::optional<boost::json::value>& a, const std::optional<boost::json::value>& b)
{
    return jsonEqual(a ? &*a : nullptr, b ? &*b : nullptr);
}

std::optional<boost::json::object> comparisonObject(const VelmoraContentState& state)
{
    const std::optional<QByteArray> data = state.comparisonData();
    if (!data)
        return std::nullopt;
    auto parsed = json::parse(*data);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(parsed->get_object());
}

void compareContent(const boost::json::object& p, const boost::json::object& c, std::set<Reason>& reasons)
{
    const auto previousTasks = tasksOf(p);
    const auto currentTasks = tasksOf(c);
    std::vector<std::string> previousIDs;
    std::vector<std::string> currentIDs;
    for (const auto* task : previousTasks)
        previousIDs.push_back(identifierOf(*task));
    for (const auto* task : currentTasks)
        currentIDs.push_back(identifierOf(*task));
    if (previousIDs != currentIDs)
        reasons.insert(Reason::taskMembershipOrder);

    for (const auto* current : currentTasks) {
        const OptionalValue id = member(*current, "id");
        const auto partner = std::find_if(previousTasks.begin(), previousTasks.end(),
                                          [&](const auto* previous) { return jsonEqual(member(*previous, "id"), id); });
        if (partner == previousTasks.end())
            continue;
        const boost::json::object& previous = **partner;
        if (!jsonEqual(member(previous, "phase"), member(*current, "phase")))
            reasons.insert(Reason::taskPhase);
        if (!jsonEqual(member(previous, "updatedAtEpochSeconds"), member(*current, "updatedAtEpochSeconds")))
            reasons.insert(Reason::taskRevision);
        const boost::json::value previousRest = without(previous, {"id", "phase", "updatedAtEpochSeconds"});
        const boost::json::value currentRest = without(*current, {"id", "phase", "updatedAtEpochSeconds"});
        if (!jsonEqual(previousRest, currentRest))
            reasons.insert(Reason::taskDisplayContent);
    }

    if (!optionalJsonEqual(usageWithoutWork(p), usageWithoutWork(c)))
        reasons.insert(Reason::primaryUsage);
    if (!optionalJsonEqual(providerUsageWithoutWork(p), providerUsageWithoutWork(c)))
        reasons.insert(Reason::providerUsage);
    if (!jsonEqual(workValuesOf(p), workValuesOf(c)))
        reasons.insert(Reason::workValue);
    const boost::json::value previousRest = without(p, {"tasks", "usage", "usageByProvider"});
    const boost::json::value currentRest = without(c, {"tasks", "usage", "usageByProvider"});
    if (!jsonEqual(previousRest, currentRest))
        reasons.insert(Reason::otherSemantic);
}

} // namespace

VelmoraPublicationAttribution::VelmoraPublicationAttribution(
    std::int64_t observation, const VelmoraContentState* previous, const VelmoraContentState& current,
    const std::optional<CodexResetCreditsSnapshot>& previousResetCredits,
    const std::optional<CodexResetCreditsSnapshot>& currentResetCredits, bool explicitRefresh, bool changed)
    : observation(observation)
{
    std::set<Reason> reasons;
    if (!previous) {
        reasons.insert(Reason::initialState);
    } else {
        const std::optional<boost::json::object> p = comparisonObject(*previous);
        const std::optional<boost::json::object> c = comparisonObject(current);
        if (p && c)
            compareContent(*p, *c, reasons);
    }
    if (currentResetCredits && !currentResetCredits->matchesContent(previousResetCredits))
        reasons.insert(Reason::resetCreditValues);
    if (changed && reasons.empty())
        reasons.insert(Reason::otherSemantic);
    if (explicitRefresh) {
        reasons.insert(Reason::explicitPresentationRefresh);
        origin = Origin::explicitRefresh;
    } else {
        origin = previous ? Origin::ordinaryChange : Origin::bootstrapRecovery;
    }
    // The enumeration's order is the canonical order.
    for (const Reason reason : reasons)
        causes.append(reason);
}

const QList<Reason>& VelmoraPublicationAttribution::allReasons()
{
    static const QList<Reason> reasons = allCasesIn(kReasons);
    return reasons;
}

VelmoraPublicationAttribution VelmoraPublicationAttribution::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    return VelmoraPublicationAttribution(object.required<std::int64_t>("observation"), object.required<Origin>("origin"),
                                         object.required<QList<Reason>>("causes"));
}

boost::json::value VelmoraPublicationAttribution::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("observation", observation).put("origin", origin).put("causes", causes);
    return encoder.take();
}

QString rawValue(Origin origin) { return rawValueIn(kOrigins, origin); }
QString rawValue(Reason reason) { return rawValueIn(kReasons, reason); }
std::optional<Origin> fromRawValue(std::type_identity<Origin>, QStringView text) { return valueForRawIn(kOrigins, text); }
std::optional<Reason> fromRawValue(std::type_identity<Reason>, QStringView text) { return valueForRawIn(kReasons, text); }

} // namespace velmora
