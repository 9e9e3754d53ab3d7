/*
 * Turns the work-value records into JSON and back, and supplies the hashing and the one equality
 * that the header does not default. Enumerations go through the tables at the top, which tie each
 * enumerator to its JSON text. Each record then repeats one pattern: fromJson fills a new record
 * key by key, toJson writes the same keys, and qHash feeds the same fields. Decoding is recursive,
 * because a snapshot may list public values that each hold another snapshot, so the depth is
 * counted from the coding path. A field added to a record must be added by hand to all three
 * functions; a defaulted == picks it up by itself.
 */
#include "VelmoraRelay/model/codex_work_value_snapshot.h"

#include "VelmoraRelay/model/usage_coding_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

namespace velmora {

namespace {

using usage_coding::HashFeeder;

// The texts are the stored form of the enumeration: changing one makes records already written
// with the old text undecodable, and also changes hashes, which are taken from the text. Row order
// matters too, since allCases() is built from this table. A new enumerator needs a row here before
// it can be written or read.
constexpr RawValueRow<CodexWorkValueMethod> kMethods[] = {
    {CodexWorkValueMethod::automatic, "automatic"},
    {CodexWorkValueMethod::observedAverage, "observedAverage"},
    {CodexWorkValueMethod::recentAverage, "recentAverage"},
    {CodexWorkValueMethod::median, "median"},
    {CodexWorkValueMethod::recentWeighted, "recentWeighted"},
    {CodexWorkValueMethod::workloadMatched, "workloadMatched"},
    {CodexWorkValueMethod::blend, "blend"},
    {CodexWorkValueMethod::retainedBaseline, "retainedBaseline"},
};

// Read through rawValue, fromRawValue and allCases alike, so the order liteLLM, modelsDev that the
// header promises is set by these two rows.
constexpr RawValueRow<CodexWorkValuePublicSource> kSources[] = {
    {CodexWorkValuePublicSource::liteLLM, "liteLLM"},
    {CodexWorkValuePublicSource::modelsDev, "modelsDev"},
};

// Status and Reason have no allCases(), so the row order of this table and the next does not reach
// callers; the pairing of enumerator and text does.
constexpr RawValueRow<CodexWorkValueSnapshot::Status> kStatuses[] = {
    {CodexWorkValueSnapshot::Status::learning, "learning"},
    {CodexWorkValueSnapshot::Status::ready, "ready"},
    {CodexWorkValueSnapshot::Status::coverage, "coverage"},
    {CodexWorkValueSnapshot::Status::unavailable, "unavailable"},
};

// A snapshot's reason is required when decoding, so a text with no row here fails the snapshot and
// not just this member.
constexpr RawValueRow<CodexWorkValueSnapshot::Reason> kReasons[] = {
    {CodexWorkValueSnapshot::Reason::collecting, "collecting"},
    {CodexWorkValueSnapshot::Reason::accountTotalsDelayed, "accountTotalsDelayed"},
    {CodexWorkValueSnapshot::Reason::incompleteCoverage, "incompleteCoverage"},
    {CodexWorkValueSnapshot::Reason::unknownModel, "unknownModel"},
    {CodexWorkValueSnapshot::Reason::historyUnavailable, "historyUnavailable"},
    {CodexWorkValueSnapshot::Reason::identityUnavailable, "identityUnavailable"},
    {CodexWorkValueSnapshot::Reason::noWeeklyLimit, "noWeeklyLimit"},
    {CodexWorkValueSnapshot::Reason::ratesExpired, "ratesExpired"},
    {CodexWorkValueSnapshot::Reason::allowanceChanged, "allowanceChanged"},
    {CodexWorkValueSnapshot::Reason::workloadChanged, "workloadChanged"},
};

// Decoded records only ever hold finite numbers; one made in code might not. A required amount
// that JSON cannot hold is written as 0 and an optional one is left out, so that the usage record
// around it can always be written.
double writable(double value) { return std::isfinite(value) ? value : 0.0; }

// How many public values lie between the document's root and this decoder (each holds one level
// of nested snapshot).
int publicValueNesting(const json::Decoder& decoder)
{
    // Path elements are variants, and those that do not hold a string, such as list positions,
    // give a null pointer and are skipped. For a path of workValue, publicValues, 0, snapshot,
    // publicValues, 1, snapshot the count is 2, while the outermost snapshot, reached through
    // workValue alone, counts 0.
    const auto& elements = decoder.codingPath().elements();
    return int(std::count_if(elements.begin(), elements.end(), [](const json::CodingPath::Element& e) {
        const auto* key = std::get_if<std::string>(&e);
        return key && *key == "publicValues";
    }));
}

} // namespace

// ---- enumerations ----

QString rawValue(CodexWorkValueMethod method) { return rawValueIn(kMethods, method); }
// The tag argument carries no data. It selects the overload, because C++ cannot overload on the
// return type alone. An empty result stands for a text outside the table.
std::optional<CodexWorkValueMethod> fromRawValue(std::type_identity<CodexWorkValueMethod>, QStringView text)
{
    return valueForRawIn(kMethods, text);
}
// The inner call is not recursion: its argument is a QString, so Qt's own string hash is chosen.
// Hashing the text keeps the result independent of the enumerators' numeric values.
size_t qHash(CodexWorkValueMethod method, size_t seed) noexcept { return qHash(rawValue(method), seed); }

const QList<CodexWorkValueMethod>& codex_work_value_method::allCases()
{
    // Built from the table on the first call and kept from then on, so the returned reference does
    // not dangle when the function returns. C++ guarantees that concurrent first calls initialise
    // it once.
    static const QList<CodexWorkValueMethod> all = allCasesIn(kMethods);
    return all;
}

QString rawValue(CodexWorkValuePublicSource source) { return rawValueIn(kSources, source); }
std::optional<CodexWorkValuePublicSource> fromRawValue(std::type_identity<CodexWorkValuePublicSource>, QStringView text)
{
    return valueForRawIn(kSources, text);
}
size_t qHash(CodexWorkValuePublicSource source, size_t seed) noexcept { return qHash(rawValue(source), seed); }

const QList<CodexWorkValuePublicSource>& codex_work_value_public_source::allCases()
{
    // Same arrangement as for the methods: one list, initialised on first use and handed out by
    // const reference.
    static const QList<CodexWorkValuePublicSource> all = allCasesIn(kSources);
    return all;
}

// These functions stand at namespace scope although the enumerations are nested in the class.
// Argument-dependent lookup still finds them, since a nested enumeration is associated with the
// namespace around its class, and type_identity brings in the namespace of its type argument.
QString rawValue(CodexWorkValueSnapshot::Status status) { return rawValueIn(kStatuses, status); }
std::optional<CodexWorkValueSnapshot::Status> fromRawValue(std::type_identity<CodexWorkValueSnapshot::Status>,
                                                           QStringView text)
{
    return valueForRawIn(kStatuses, text);
}
QString rawValue(CodexWorkValueSnapshot::Reason reason) { return rawValueIn(kReasons, reason); }
std::optional<CodexWorkValueSnapshot::Reason> fromRawValue(std::type_identity<CodexWorkValueSnapshot::Reason>,
                                                           QStringView text)
{
    return valueForRawIn(kReasons, text);
}
size_t qHash(CodexWorkValueSnapshot::Status status, size_t seed) noexcept { return qHash(rawValue(status), seed); }
size_t qHash(CodexWorkValueSnapshot::Reason reason, size_t seed) noexcept { return qHash(rawValue(reason), seed); }

// ---- method estimate ----

CodexWorkValueMethodEstimate CodexWorkValueMethodEstimate::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueMethodEstimate e;
    e.method = o.required<CodexWorkValueMethod>("method");
    e.estimatedRemainingUSD = o.required<double>("estimatedRemainingUSD");
    e.backtestCount = o.required<std::int64_t>("backtestCount");
    // The only member that may be missing. An absent error is not the same as a measured error of
    // 0: the two compare unequal.
    e.meanAbsolutePercentageError = o.optional<double>("meanAbsolutePercentageError");
    return e;
}

boost::json::value CodexWorkValueMethodEstimate::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("method", method);
    // Must be written even when the number is not finite, because fromJson requires the key. An
    // infinite amount with a NaN error goes out as estimatedRemainingUSD 0 and no
    // meanAbsolutePercentageError key, which decodes again.
    e.put("estimatedRemainingUSD", writable(estimatedRemainingUSD));
    e.put("backtestCount", backtestCount);
    e.putIfPresent("meanAbsolutePercentageError", usage_coding::writableNumber(meanAbsolutePercentageError));
    return e.take();
}

size_t qHash(const CodexWorkValueMethodEstimate& v, size_t seed) noexcept
{
    // Feeds just the fields that the defaulted == compares. Feeding anything else, such as an
    // address, could give equal records different hashes and so lose them in a QHash or QSet.
    return HashFeeder(seed)
        .add(v.method)
        .add(v.estimatedRemainingUSD)
        .add(v.backtestCount)
        .add(v.meanAbsolutePercentageError)
        .result();
}

// ---- account check ----

CodexWorkValueAccountCheck CodexWorkValueAccountCheck::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueAccountCheck c;
    c.dayStartsAtEpochSeconds = o.required<std::int64_t>("dayStartsAtEpochSeconds");
    // The two totals are stored as read and are not compared here; a local 900 against an account
    // 1000 is a valid record.
    c.localTokens = o.required<std::int64_t>("localTokens");
    c.accountTokens = o.required<std::int64_t>("accountTokens");
    return c;
}

boost::json::value CodexWorkValueAccountCheck::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    // Integers need no writable(): every signed 64-bit value has a JSON form.
    e.put("dayStartsAtEpochSeconds", dayStartsAtEpochSeconds);
    e.put("localTokens", localTokens);
    e.put("accountTokens", accountTokens);
    return e.take();
}

size_t qHash(const CodexWorkValueAccountCheck& v, size_t seed) noexcept
{
    return HashFeeder(seed).add(v.dayStartsAtEpochSeconds).add(v.localTokens).add(v.accountTokens).result();
}

// ---- source evidence ----

CodexWorkValueSourceEvidence CodexWorkValueSourceEvidence::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueSourceEvidence s;
    s.checkedAtEpochSeconds = o.required<std::int64_t>("checkedAtEpochSeconds");
    // The status codes are read as plain integers, not through a table, so a code this program has
    // never met does not fail the record, unlike an unknown enumeration text.
    s.threadStatus = o.required<std::int64_t>("threadStatus");
    s.sampledThreads = o.required<std::int64_t>("sampledThreads");
    s.pricedThreads = o.required<std::int64_t>("pricedThreads");
    // One of three members that may be absent, with analyticsUnit and planHistoryAsOf. The
    // statuses, counts and the completeness flag have to be present even when a check found
    // nothing.
    s.sampledCostUSD = o.optional<double>("sampledCostUSD");
    s.analyticsStatus = o.required<std::int64_t>("analyticsStatus");
    s.analyticsUnit = o.optional<QString>("analyticsUnit");
    s.analyticsDays = o.required<std::int64_t>("analyticsDays");
    s.creditEventsStatus = o.required<std::int64_t>("creditEventsStatus");
    s.creditEventCount = o.required<std::int64_t>("creditEventCount");
    s.planHistoryStatus = o.required<std::int64_t>("planHistoryStatus");
    s.planHistoryAsOf = o.optional<std::int64_t>("planHistoryAsOf");
    s.planHistoryComplete = o.required<bool>("planHistoryComplete");
    return s;
}

boost::json::value CodexWorkValueSourceEvidence::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("checkedAtEpochSeconds", checkedAtEpochSeconds);
    e.put("threadStatus", threadStatus);
    e.put("sampledThreads", sampledThreads);
    e.put("pricedThreads", pricedThreads);
    // The only floating-point member of this record, hence the only one that needs the check for
    // finite numbers; the other two optionals are passed on as they are.
    e.putIfPresent("sampledCostUSD", usage_coding::writableNumber(sampledCostUSD));
    e.put("analyticsStatus", analyticsStatus);
    e.putIfPresent("analyticsUnit", analyticsUnit);
    e.put("analyticsDays", analyticsDays);
    e.put("creditEventsStatus", creditEventsStatus);
    e.put("creditEventCount", creditEventCount);
    e.put("planHistoryStatus", planHistoryStatus);
    e.putIfPresent("planHistoryAsOf", planHistoryAsOf);
    e.put("planHistoryComplete", planHistoryComplete);
    return e.take();
}

size_t qHash(const CodexWorkValueSourceEvidence& v, size_t seed) noexcept
{
    return HashFeeder(seed)
        .add(v.checkedAtEpochSeconds)
        .add(v.threadStatus)
        .add(v.sampledThreads)
        .add(v.pricedThreads)
        .add(v.sampledCostUSD)
        .add(v.analyticsStatus)
        .add(v.analyticsUnit)
        .add(v.analyticsDays)
        .add(v.creditEventsStatus)
        .add(v.creditEventCount)
        .add(v.planHistoryStatus)
        .add(v.planHistoryAsOf)
        .add(v.planHistoryComplete)
        .result();
}

// ---- credit estimate and credit value ----

CodexWorkValueCreditEstimate CodexWorkValueCreditEstimate::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueCreditEstimate e;
    e.method = o.required<CodexWorkValueMethod>("method");
    // Apart from this key the record has the same shape as CodexWorkValueMethodEstimate, yet the
    // two are not interchangeable: JSON written for one lacks the amount key that the other
    // requires.
    e.estimatedRemainingCredits = o.required<double>("estimatedRemainingCredits");
    e.backtestCount = o.required<std::int64_t>("backtestCount");
    e.meanAbsolutePercentageError = o.optional<double>("meanAbsolutePercentageError");
    return e;
}

boost::json::value CodexWorkValueCreditEstimate::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("method", method);
    // Amount and error are treated differently on purpose: the required one falls back to 0, the
    // optional one disappears.
    e.put("estimatedRemainingCredits", writable(estimatedRemainingCredits));
    e.put("backtestCount", backtestCount);
    e.putIfPresent("meanAbsolutePercentageError", usage_coding::writableNumber(meanAbsolutePercentageError));
    return e.take();
}

size_t qHash(const CodexWorkValueCreditEstimate& v, size_t seed) noexcept
{
    return HashFeeder(seed)
        .add(v.method)
        .add(v.estimatedRemainingCredits)
        .add(v.backtestCount)
        .add(v.meanAbsolutePercentageError)
        .result();
}

CodexWorkValueCreditValue CodexWorkValueCreditValue::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueCreditValue c;
    c.observedCredits = o.required<double>("observedCredits");
    // The list itself is required though it may be empty: observedCredits 12.5 with an empty
    // estimates list decodes, while the same object without estimates is refused. A faulty element
    // fails the whole credit value.
    c.estimates = o.required<QList<CodexWorkValueCreditEstimate>>("estimates");
    return c;
}

boost::json::value CodexWorkValueCreditValue::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("observedCredits", writable(observedCredits));
    // Written even when empty, because a left-out list could not be read back.
    e.put("estimates", estimates);
    return e.take();
}

size_t qHash(const CodexWorkValueCreditValue& v, size_t seed) noexcept
{
    // QList compares element by element in order, so the same estimates in another order make an
    // unequal value.
    return HashFeeder(seed).add(v.observedCredits).add(v.estimates).result();
}

// ---- retained baseline ----

CodexWorkValueRetainedBaseline CodexWorkValueRetainedBaseline::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueRetainedBaseline b;
    b.estimatedRemainingUSD = o.required<double>("estimatedRemainingUSD");
    // The single optional member: a baseline can be known in dollars alone.
    b.estimatedRemainingCredits = o.optional<double>("estimatedRemainingCredits");
    // This time, the two resets and the generation time all share one integer type, so exchanging
    // two of them would compile and decode without complaint. Match key to field by name when
    // editing here, in toJson and in qHash.
    b.calibrationAtEpochSeconds = o.required<std::int64_t>("calibrationAtEpochSeconds");
    b.sourceResetAtEpochSeconds = o.required<std::int64_t>("sourceResetAtEpochSeconds");
    b.sampleCount = o.required<std::int64_t>("sampleCount");
    b.observedPercentagePoints = o.required<double>("observedPercentagePoints");
    b.generatedAtEpochSeconds = o.required<std::int64_t>("generatedAtEpochSeconds");
    b.resetAtEpochSeconds = o.required<std::int64_t>("resetAtEpochSeconds");
    b.remainingFraction = o.required<double>("remainingFraction");
    return b;
}

boost::json::value CodexWorkValueRetainedBaseline::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("estimatedRemainingUSD", writable(estimatedRemainingUSD));
    e.putIfPresent("estimatedRemainingCredits", usage_coding::writableNumber(estimatedRemainingCredits));
    e.put("calibrationAtEpochSeconds", calibrationAtEpochSeconds);
    e.put("sourceResetAtEpochSeconds", sourceResetAtEpochSeconds);
    e.put("sampleCount", sampleCount);
    e.put("observedPercentagePoints", writable(observedPercentagePoints));
    e.put("generatedAtEpochSeconds", generatedAtEpochSeconds);
    e.put("resetAtEpochSeconds", resetAtEpochSeconds);
    // Required here but optional in the snapshot, which is why this line uses writable() and the
    // snapshot's toJson uses writableNumber() for the same key.
    e.put("remainingFraction", writable(remainingFraction));
    return e.take();
}

size_t qHash(const CodexWorkValueRetainedBaseline& v, size_t seed) noexcept
{
    return HashFeeder(seed)
        .add(v.estimatedRemainingUSD)
        .add(v.estimatedRemainingCredits)
        .add(v.calibrationAtEpochSeconds)
        .add(v.sourceResetAtEpochSeconds)
        .add(v.sampleCount)
        .add(v.observedPercentagePoints)
        .add(v.generatedAtEpochSeconds)
        .add(v.resetAtEpochSeconds)
        .add(v.remainingFraction)
        .result();
}

// ---- public value ----

bool operator==(const CodexWorkValuePublicValue& a, const CodexWorkValuePublicValue& b)
{
    // Compares the cheap members first, so that differing values are told apart without walking
    // the nested snapshots.
    if (a.source != b.source || a.checkedAtEpochSeconds != b.checkedAtEpochSeconds
        || a.pricingVersion != b.pricingVersion)
        return false;
    // Handles every case with a null pointer, which makes the dereferences below valid: both null
    // is equal, one null is unequal.
    if (!a.snapshot || !b.snapshot)
        return !a.snapshot && !b.snapshot;
    // Copies share their snapshot, so the pointer test often settles the matter at once. Otherwise
    // the contents are compared, which comes back to this operator for any public values nested
    // inside.
    return a.snapshot == b.snapshot || *a.snapshot == *b.snapshot;
}

CodexWorkValuePublicValue CodexWorkValuePublicValue::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValuePublicValue p;
    p.source = o.required<CodexWorkValuePublicSource>("source");
    p.checkedAtEpochSeconds = o.required<std::int64_t>("checkedAtEpochSeconds");
    p.pricingVersion = o.required<QString>("pricingVersion");
    // Decoding the nested snapshot runs its depth check again, one level further down. The pointer
    // stays null when the key is absent. A pointer is needed because a snapshot contains a list of
    // these records and its class is still incomplete where this one is defined.
    if (auto snapshot = o.optional<CodexWorkValueSnapshot>("snapshot"))
        p.snapshot = std::make_shared<const CodexWorkValueSnapshot>(std::move(*snapshot));
    return p;
}

boost::json::value CodexWorkValuePublicValue::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("source", source);
    e.put("checkedAtEpochSeconds", checkedAtEpochSeconds);
    e.put("pricingVersion", pricingVersion);
    // With no snapshot the key is left out instead of being written as null. Encoding the nested
    // one repeats the whole process for its own public values.
    if (snapshot)
        e.put("snapshot", *snapshot);
    return e.take();
}

size_t qHash(const CodexWorkValuePublicValue& v, size_t seed) noexcept
{
    HashFeeder feeder(seed);
    // Presence is fed separately, so an absent snapshot still contributes to the hash.
    feeder.add(v.source).add(v.checkedAtEpochSeconds).add(v.pricingVersion).add(bool(v.snapshot));
    // Hashes the contents and not the pointer: two equal snapshots decoded separately live at
    // different addresses but compare equal, so they must hash alike.
    if (v.snapshot)
        feeder.add(*v.snapshot);
    return feeder.result();
}

// ---- snapshot ----

CodexWorkValueSnapshot::CodexWorkValueSnapshot(const CodexWorkValueSnapshot& other) = default;
// Being noexcept lets standard containers such as std::vector move snapshots when they grow
// instead of copying them. A future member whose move can throw would end the program here through
// std::terminate.
CodexWorkValueSnapshot::CodexWorkValueSnapshot(CodexWorkValueSnapshot&& other) noexcept = default;
// The copy is not deep: public values in both lists point to the same nested snapshots. That works
// because those are const, so neither holder can change what the other sees.
CodexWorkValueSnapshot& CodexWorkValueSnapshot::operator=(const CodexWorkValueSnapshot& other) = default;
CodexWorkValueSnapshot& CodexWorkValueSnapshot::operator=(CodexWorkValueSnapshot&& other) noexcept = default;
CodexWorkValueSnapshot::~CodexWorkValueSnapshot() = default;

CodexWorkValueSnapshot CodexWorkValueSnapshot::fromJson(const json::Decoder& decoder)
{
    // Has to come before the members are read, because reading publicValues leads through
    // CodexWorkValuePublicValue back into this function; checked afterwards, the recursion would
    // already have run. With the outermost snapshot at 0, a count of 16 is still accepted and 17
    // is refused.
    if (publicValueNesting(decoder) > kMaximumNesting)
        decoder.failCorrupted(QStringLiteral("Work values are nested more than %1 levels deep.").arg(kMaximumNesting));
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueSnapshot s;
    s.status = o.required<Status>("status");
    s.reason = o.required<Reason>("reason");
    // The amounts and the fraction are independent optionals, taken as they come: this function
    // neither orders the lower and upper figures nor requires one when another is present.
    s.estimatedRemainingUSD = o.optional<double>("estimatedRemainingUSD");
    s.lowerRemainingUSD = o.optional<double>("lowerRemainingUSD");
    s.upperRemainingUSD = o.optional<double>("upperRemainingUSD");
    s.remainingFraction = o.optional<double>("remainingFraction");
    s.resetAtEpochSeconds = o.optional<std::int64_t>("resetAtEpochSeconds");
    s.generatedAtEpochSeconds = o.required<std::int64_t>("generatedAtEpochSeconds");
    s.calibrationAtEpochSeconds = o.optional<std::int64_t>("calibrationAtEpochSeconds");
    s.sampleCount = o.required<std::int64_t>("sampleCount");
    s.observedPercentagePoints = o.required<double>("observedPercentagePoints");
    s.observedCostUSD = o.required<double>("observedCostUSD");
    s.pricingVersion = o.required<QString>("pricingVersion");
    // Wrapped in optional so that a record without the key and one with an empty list stay
    // distinguishable after a round trip.
    s.methodEstimates = o.optional<QList<CodexWorkValueMethodEstimate>>("methodEstimates");
    s.accountCheck = o.optional<CodexWorkValueAccountCheck>("accountCheck");
    s.creditValue = o.optional<CodexWorkValueCreditValue>("creditValue");
    s.sourceEvidence = o.optional<CodexWorkValueSourceEvidence>("sourceEvidence");
    s.retainedBaseline = o.optional<CodexWorkValueRetainedBaseline>("retainedBaseline");
    // The recursive step: each element may decode another complete snapshot, with one more
    // publicValues key in its path.
    s.publicValues = o.optional<QList<CodexWorkValuePublicValue>>("publicValues");
    return s;
}

boost::json::value CodexWorkValueSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("status", status);
    e.put("reason", reason);
    // Optional amounts that are not finite are dropped, so they read back as absent and not as 0,
    // which would look like a real estimate of nothing left.
    e.putIfPresent("estimatedRemainingUSD", usage_coding::writableNumber(estimatedRemainingUSD));
    e.putIfPresent("lowerRemainingUSD", usage_coding::writableNumber(lowerRemainingUSD));
    e.putIfPresent("upperRemainingUSD", usage_coding::writableNumber(upperRemainingUSD));
    e.putIfPresent("remainingFraction", usage_coding::writableNumber(remainingFraction));
    e.putIfPresent("resetAtEpochSeconds", resetAtEpochSeconds);
    e.put("generatedAtEpochSeconds", generatedAtEpochSeconds);
    e.putIfPresent("calibrationAtEpochSeconds", calibrationAtEpochSeconds);
    e.put("sampleCount", sampleCount);
    // This and the observed cost are required by fromJson, so a number that is not finite becomes
    // 0 here.
    e.put("observedPercentagePoints", writable(observedPercentagePoints));
    e.put("observedCostUSD", writable(observedCostUSD));
    e.put("pricingVersion", pricingVersion);
    e.putIfPresent("methodEstimates", methodEstimates);
    e.putIfPresent("accountCheck", accountCheck);
    e.putIfPresent("creditValue", creditValue);
    e.putIfPresent("sourceEvidence", sourceEvidence);
    e.putIfPresent("retainedBaseline", retainedBaseline);
    e.putIfPresent("publicValues", publicValues);
    return e.take();
}

size_t qHash(const CodexWorkValueSnapshot& v, size_t seed) noexcept
{
    // The nested records and lists are part of the value, so a change deep inside a public value's
    // snapshot makes this snapshot unequal and is fed into the hash as well. The cost therefore
    // grows with the whole nested tree, not just with the members listed here.
    return HashFeeder(seed)
        .add(v.status)
        .add(v.reason)
        .add(v.estimatedRemainingUSD)
        .add(v.lowerRemainingUSD)
        .add(v.upperRemainingUSD)
        .add(v.remainingFraction)
        .add(v.resetAtEpochSeconds)
        .add(v.generatedAtEpochSeconds)
        .add(v.calibrationAtEpochSeconds)
        .add(v.sampleCount)
        .add(v.observedPercentagePoints)
        .add(v.observedCostUSD)
        .add(v.pricingVersion)
        .add(v.methodEstimates)
        .add(v.accountCheck)
        .add(v.creditValue)
        .add(v.sourceEvidence)
        .add(v.retainedBaseline)
        .add(v.publicValues)
        .result();
}

} // namespace velmora
