/*
 * Explains a publication by comparing the encoded JSON of the previous and the current content
 * state. Tasks, usage, work values and the remaining members are compared separately, and each
 * comparison leaves out what another one reports or what changes without meaning. The reasons
 * gather in a set, which drops repeats and fixes their order, and the origin follows from the
 * refresh flag and from whether a previous state exists. The result can be written to JSON and
 * read back.
 */
#include "VelmoraRelay/relay/velmora_publication_attribution.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

#include <algorithm>
#include <set>
#include <span>
#include <string_view>

namespace velmora {

namespace {

using Origin = VelmoraPublicationAttribution::Origin;
using Reason = VelmoraPublicationAttribution::Reason;

// The constructor that compares states never picks `retry`; fromJson can still read it.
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
using Keys = std::span<const std::string_view>;

// The members of usage values that the content comparison leaves out at any depth.
constexpr std::string_view kVolatileUsageKeys[] = {"generatedAtEpochSeconds", "observedAtEpochSeconds",
                                                   "elapsedFraction"};

// Boost.JSON keeps a number as one of three kinds, so the same number can arrive under different
// kinds depending on how the value was built.
bool isNumber(const boost::json::value& v)
{
    return v.is_int64() || v.is_uint64() || v.is_double();
}

// A number as the JSON writer writes it (a value that cannot be written gives nothing).
std::optional<std::string> writtenNumber(const boost::json::value& v)
{
    const auto written = json::write(v);
    if (!written)
        return std::nullopt;
    return written->toStdString();
}

bool contains(Keys keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool objectsEqual(const boost::json::object& left, const boost::json::object& right, Keys omittedHere,
                  Keys omittedEverywhere);

// Whether the two values write the same bytes with sorted keys, leaving out the members named
// in `omittedHere` of the two values themselves and those in `omittedEverywhere` at any depth.
bool writtenEqual(const boost::json::value& a, const boost::json::value& b, Keys omittedHere = {},
                  Keys omittedEverywhere = {})
{
    // Numbers are handled before the kinds are compared: 5 held as int64 and 5 held as uint64
    // differ in kind but write the same text, so they must come out equal. A number against a
    // string or null is unequal at once.
    if (isNumber(a) || isNumber(b)) {
        if (!isNumber(a) || !isNumber(b))
            return false;
        // Integers of one kind need no writing. Doubles go on to the text comparison, because ==
        // takes 0.0 and -0.0 as equal whatever the writer makes of them.
        if (a.kind() == b.kind() && !a.is_double())
            return a == b;
        const auto left = writtenNumber(a);
        const auto right = writtenNumber(b);
        // A number that cannot be written equals nothing, not even itself, so it shows up as a
        // change.
        return left && right && *left == *right;
    }
    if (a.kind() != b.kind())
        return false;
    // The kinds match from here on, which is what lets `b` be read with the getter chosen for `a`.
    switch (a.kind()) {
    case boost::json::kind::array: {
        const boost::json::array& left = a.get_array();
        const boost::json::array& right = b.get_array();
        // Must come before the loop, which indexes `right` by the positions of `left`.
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!writtenEqual(left[i], right[i], {}, omittedEverywhere))
                return false;
        }
        return true;
    }
    case boost::json::kind::object: return objectsEqual(a.get_object(), b.get_object(), omittedHere, omittedEverywhere);
    default: return a == b;
    }
}

bool objectsEqual(const boost::json::object& left, const boost::json::object& right, Keys omittedHere,
                  Keys omittedEverywhere)
{
    // Members are looked up by key, so their order in the objects makes no difference.
    const auto kept = [&](std::string_view key) { return !contains(omittedHere, key) && !contains(omittedEverywhere, key); };
    // The loop walks only the left object and finds changed or missing members; the counts find
    // those that exist only on the right. For {"a":1} against {"a":1,"b":2} the loop passes, then
    // 1 against 2 makes them unequal.
    std::size_t leftCount = 0;
    for (const auto& member : left) {
        if (!kept(member.key()))
            continue;
        ++leftCount;
        const boost::json::value* partner = right.if_contains(member.key());
        // `omittedHere` is not handed down: an "id" inside a nested object of a task is still
        // compared, although the task's own "id" is left out.
        if (!partner || !writtenEqual(member.value(), *partner, {}, omittedEverywhere))
            return false;
    }
    const auto rightCount = std::count_if(right.begin(), right.end(), [&](const auto& member) { return kept(member.key()); });
    return leftCount == std::size_t(rightCount);
}

// Equal when both are absent, or both write the same bytes with sorted keys.
bool jsonEqual(OptionalValue a, OptionalValue b, Keys omittedHere = {}, Keys omittedEverywhere = {})
{
    // An absent member and a member holding JSON null are different: only one of the two pointers
    // is null, so the result is false.
    if (!a || !b)
        return !a && !b;
    return writtenEqual(*a, *b, omittedHere, omittedEverywhere);
}

// Gives a pointer into the object, or null when the key is absent; it must not outlive the encoded
// state.
OptionalValue member(const boost::json::object& object, std::string_view key) { return object.if_contains(key); }

// "tasks" as a list of objects; anything else counts as no tasks.
std::vector<const boost::json::object*> tasksOf(const boost::json::object& state)
{
    std::vector<const boost::json::object*> tasks;
    const OptionalValue value = member(state, "tasks");
    if (!value || !value->is_array())
        return tasks;
    for (const boost::json::value& task : value->get_array()) {
        // One item that is no object discards the tasks already gathered: a list of two objects
        // and a number gives no tasks at all.
        if (!task.is_object())
            return {};
        tasks.push_back(&task.get_object());
    }
    return tasks;
}

// A missing or non-string id gives an empty view, so two such tasks count as having the same
// identifier. The view points into the task.
std::string_view identifierOf(const boost::json::object& task)
{
    const OptionalValue id = member(task, "id");
    if (!id || !id->is_string())
        return {};
    return id->get_string();
}

constexpr std::string_view kWorkValueKey[] = {"workValue"};

// The primary usage without its "workValue" (when it is an object).
bool primaryUsageEqual(const boost::json::object& p, const boost::json::object& c)
{
    // A change to "workValue" alone therefore yields `workValue` as the reason and not
    // `primaryUsage` as well. Only the usage object's own member is left out, not one nested
    // deeper.
    return jsonEqual(member(p, "usage"), member(c, "usage"), kWorkValueKey, kVolatileUsageKeys);
}

// The usage per provider, each provider's without its "workValue" (when it is an object).
bool providerUsageEqual(const boost::json::object& p, const boost::json::object& c)
{
    const OptionalValue left = member(p, "usageByProvider");
    const OptionalValue right = member(c, "usageByProvider");
    if (!left || !right || !left->is_object() || !right->is_object())
        return jsonEqual(left, right, {}, kVolatileUsageKeys);
    // A provider named like a volatile member is left out too, as the comparison leaves it out.
    const auto kept = [](const boost::json::key_value_pair& entry) { return !contains(kVolatileUsageKeys, entry.key()); };
    const boost::json::object& leftProviders = left->get_object();
    const boost::json::object& rightProviders = right->get_object();
    // The loop below looks only at the left providers, so this count is what notices a provider
    // added on the right.
    if (std::count_if(leftProviders.begin(), leftProviders.end(), kept)
        != std::count_if(rightProviders.begin(), rightProviders.end(), kept))
        return false;
    for (const auto& entry : leftProviders) {
        if (!kept(entry))
            continue;
        const OptionalValue partner = rightProviders.if_contains(entry.key());
        if (!partner || !writtenEqual(entry.value(), *partner, kWorkValueKey, kVolatileUsageKeys))
            return false;
    }
    return true;
}

// The work values of the primary usage ("primary") and of each provider ("provider:<key>", when
// every provider's usage is an object), in name order.
std::vector<std::pair<std::string, const boost::json::value*>> workValuesOf(const boost::json::object& state)
{
    std::vector<std::pair<std::string, const boost::json::value*>> values;
    if (const OptionalValue usage = member(state, "usage"); usage && usage->is_object()) {
        if (const OptionalValue work = member(usage->get_object(), "workValue"))
            values.emplace_back("primary", work);
    }
    if (const OptionalValue providers = member(state, "usageByProvider"); providers && providers->is_object()) {
        const boost::json::object& byProvider = providers->get_object();
        const auto kept = [](const auto& entry) { return !contains(kVolatileUsageKeys, entry.key()); };
        const bool allObjects = std::all_of(byProvider.begin(), byProvider.end(), [&](const auto& entry) {
            return !kept(entry) || entry.value().is_object();
        });
        // A single provider whose usage is no object drops the work values of all providers, while
        // "primary" stays. The check also guarantees that get_object below meets an object.
        if (allObjects) {
            for (const auto& entry : byProvider) {
                if (!kept(entry))
                    continue;
                if (const OptionalValue work = member(entry.value().get_object(), "workValue"))
                    values.emplace_back(std::string("provider:") + std::string(entry.key()), work);
            }
        }
    }
    // The comparison pairs entries by position, and a JSON object keeps no sorted order. Without
    // sorting, the same providers listed as b, a and as a, b would look changed.
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return values;
}

bool workValuesEqual(const boost::json::object& p, const boost::json::object& c)
{
    const auto left = workValuesOf(p);
    const auto right = workValuesOf(c);
    // With both ends given, std::equal also fails on different lengths, so a work value that
    // appears or disappears counts as a change.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](const auto& a, const auto& b) {
        return a.first == b.first && writtenEqual(*a.second, *b.second, {}, kVolatileUsageKeys);
    });
}

// Left out of the display comparison: "id" is how tasks are paired, and the other two have reasons
// of their own.
constexpr std::string_view kTaskKeys[] = {"id", "phase", "updatedAtEpochSeconds"};
// The first three are covered by the checks before the last one. The two timestamps are reported
// by no check, so a state that differs only in them yields no reason.
constexpr std::string_view kSectionKeys[] = {"tasks",  "usage", "usageByProvider", "generatedAtEpochSeconds",
                                             "tasksObservedAtEpochSeconds"};

// Compares the encoded values where they stand, as their comparison bytes compare: the top-level
// volatile members and the usage members' volatile members left out.
void compareContent(const boost::json::object& p, const boost::json::object& c, std::set<Reason>& reasons)
{
    const auto previousTasks = tasksOf(p);
    const auto currentTasks = tasksOf(c);
    const auto sameIdentifiers = [](const boost::json::object* a, const boost::json::object* b) {
        return identifierOf(*a) == identifierOf(*b);
    };
    // Compared position by position: going from a, b to b, a gives this reason, and so does going
    // to a, b, c.
    if (!std::equal(previousTasks.begin(), previousTasks.end(), currentTasks.begin(), currentTasks.end(), sameIdentifiers))
        reasons.insert(Reason::taskMembershipOrder);

    // Only tasks present in both states are compared member by member. A new task finds no partner
    // and a removed one is never visited, so both show only as a membership change.
    for (const auto* current : currentTasks) {
        const OptionalValue id = member(*current, "id");
        // Pairs by the encoded id, not by position, so a task that merely moved is compared with
        // its own earlier form. With duplicate ids the first previous task is taken.
        const auto partner = std::find_if(previousTasks.begin(), previousTasks.end(),
                                          [&](const auto* previous) { return jsonEqual(member(*previous, "id"), id); });
        if (partner == previousTasks.end())
            continue;
        const boost::json::object& previous = **partner;
        if (!jsonEqual(member(previous, "phase"), member(*current, "phase")))
            reasons.insert(Reason::taskPhase);
        if (!jsonEqual(member(previous, "updatedAtEpochSeconds"), member(*current, "updatedAtEpochSeconds")))
            reasons.insert(Reason::taskRevision);
        // Nothing is left out at depth here, so a volatile usage name inside a task still counts
        // as display content.
        if (!objectsEqual(previous, *current, kTaskKeys, {}))
            reasons.insert(Reason::taskDisplayContent);
    }

    if (!primaryUsageEqual(p, c))
        reasons.insert(Reason::primaryUsage);
    if (!providerUsageEqual(p, c))
        reasons.insert(Reason::providerUsage);
    if (!workValuesEqual(p, c))
        reasons.insert(Reason::workValue);
    // Catches each top-level member without a check of its own, so a newly added member is
    // reported here until it gets one.
    if (!objectsEqual(p, c, kSectionKeys, {}))
        reasons.insert(Reason::otherSemantic);
}

} // namespace

VelmoraPublicationAttribution::VelmoraPublicationAttribution(
    std::int64_t observation, const VelmoraContentState* previous, const VelmoraContentState& current,
    const std::optional<CodexResetCreditsSnapshot>& previousResetCredits,
    const std::optional<CodexResetCreditsSnapshot>& currentResetCredits, bool explicitRefresh, bool changed)
    : observation(observation)
{
    // Several tasks can raise the same reason; the set keeps it once.
    std::set<Reason> reasons;
    if (!previous) {
        reasons.insert(Reason::initialState);
    } else {
        // Only states that can be compared: both have their comparison bytes.
        const auto p = previous->sharedEncoded();
        const auto c = current.sharedEncoded();
        // States that fail this test add no reason here, and a true `changed` then falls back to
        // `otherSemantic` below.
        if (p && c && p->is_object() && c->is_object() && previous->comparisonData() && current.comparisonData())
            compareContent(p->get_object(), c->get_object(), reasons);
    }
    // Credits that were present before and are absent now add no reason, because the current ones
    // must exist.
    if (currentResetCredits && !currentResetCredits->matchesContent(previousResetCredits))
        reasons.insert(Reason::resetCreditValues);
    // Has to run before the refresh reason is added, or an explicit refresh would hide a change
    // that no comparison could name. When `changed` is false and nothing was found, `causes` may
    // stay empty.
    if (changed && reasons.empty())
        reasons.insert(Reason::otherSemantic);
    // The refresh outranks the missing previous state: a first publication that was asked for has
    // the origin `explicitRefresh`, with `initialState` still among its causes.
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
    // The causes are passed on as read, with no sorting or removal of repeats at this point.
    const json::KeyedDecoder object = decoder.object();
    return VelmoraPublicationAttribution(object.required<std::int64_t>("observation"), object.required<Origin>("origin"),
                                         object.required<QList<Reason>>("causes"));
}

boost::json::value VelmoraPublicationAttribution::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    // These three names must match those fromJson requires.
    encoder.put("observation", observation).put("origin", origin).put("causes", causes);
    return encoder.take();
}

QString rawValue(Origin origin) { return rawValueIn(kOrigins, origin); }
QString rawValue(Reason reason) { return rawValueIn(kReasons, reason); }
std::optional<Origin> fromRawValue(std::type_identity<Origin>, QStringView text) { return valueForRawIn(kOrigins, text); }
std::optional<Reason> fromRawValue(std::type_identity<Reason>, QStringView text) { return valueForRawIn(kReasons, text); }

} // namespace velmora
