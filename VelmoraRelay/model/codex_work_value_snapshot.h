#pragma once

// The calibrated work value that a usage record may carry in its "workValue" member: the estimated
// US-dollar value at public API prices of the allowance left in a provider's current window, with
// the records nested in it (one estimate per estimation method, a day's account check, the value
// in credits, what the provider's own records showed, a rate retained from an earlier calibration
// and the value computed with each public price source).
//
// Nothing here computes these figures: the records are decoded, compared, hashed and written back
// unchanged. Their JSON form is strict: keys are the field names in declared order, an absent
// optional is left out (a missing or null one reads as absent), a missing or null required key,
// a value of the wrong type (an integer given a fraction or a number beyond the signed 64-bit
// range) or an unknown enumeration text (matched case-sensitively) fails the whole record.
// Equality compares every field (doubles by value, so negative zero equals zero); hashing covers
// the same fields in the same order and takes negative zero as zero.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace boost::json {
class value;
} // namespace boost::json
namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

// How the remaining value is worked out from the calibration.
enum class CodexWorkValueMethod {
    automatic,
    observedAverage,
    recentAverage,
    median,
    recentWeighted,
    workloadMatched,
    blend,
    retainedBaseline,
};

QString rawValue(CodexWorkValueMethod method);
std::optional<CodexWorkValueMethod> fromRawValue(std::type_identity<CodexWorkValueMethod>, QStringView text);
// By raw text.
size_t qHash(CodexWorkValueMethod method, size_t seed = 0) noexcept;

namespace codex_work_value_method {
// The eight methods, "automatic" first and "retainedBaseline" last.
const QList<CodexWorkValueMethod>& allCases();
} // namespace codex_work_value_method

// One method's estimate of the remaining value with the quality it showed in back-tests.
struct CodexWorkValueMethodEstimate {
    CodexWorkValueMethod method = CodexWorkValueMethod::automatic;
    double estimatedRemainingUSD = 0;
    std::int64_t backtestCount = 0;
    // Absent when it was not measured.
    std::optional<double> meanAbsolutePercentageError;

    friend bool operator==(const CodexWorkValueMethodEstimate&, const CodexWorkValueMethodEstimate&) = default;
    static CodexWorkValueMethodEstimate fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValueMethodEstimate& value, size_t seed = 0) noexcept;

// One day's token total counted locally against the total the provider account reports.
struct CodexWorkValueAccountCheck {
    std::int64_t dayStartsAtEpochSeconds = 0;
    std::int64_t localTokens = 0;
    std::int64_t accountTokens = 0;

    friend bool operator==(const CodexWorkValueAccountCheck&, const CodexWorkValueAccountCheck&) = default;
    static CodexWorkValueAccountCheck fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValueAccountCheck& value, size_t seed = 0) noexcept;

// What the provider's own records showed when the estimate was checked against them. The four
// status codes are the producer's outcome codes.
struct CodexWorkValueSourceEvidence {
    std::int64_t checkedAtEpochSeconds = 0;
    std::int64_t threadStatus = 0;
    std::int64_t sampledThreads = 0;
    std::int64_t pricedThreads = 0;
    std::optional<double> sampledCostUSD;
    std::int64_t analyticsStatus = 0;
    std::optional<QString> analyticsUnit;
    std::int64_t analyticsDays = 0;
    std::int64_t creditEventsStatus = 0;
    std::int64_t creditEventCount = 0;
    std::int64_t planHistoryStatus = 0;
    std::optional<std::int64_t> planHistoryAsOf;
    bool planHistoryComplete = false;

    friend bool operator==(const CodexWorkValueSourceEvidence&, const CodexWorkValueSourceEvidence&) = default;
    static CodexWorkValueSourceEvidence fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValueSourceEvidence& value, size_t seed = 0) noexcept;

// One method's estimate of the remaining credits.
struct CodexWorkValueCreditEstimate {
    CodexWorkValueMethod method = CodexWorkValueMethod::automatic;
    double estimatedRemainingCredits = 0;
    std::int64_t backtestCount = 0;
    std::optional<double> meanAbsolutePercentageError;

    friend bool operator==(const CodexWorkValueCreditEstimate&, const CodexWorkValueCreditEstimate&) = default;
    static CodexWorkValueCreditEstimate fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValueCreditEstimate& value, size_t seed = 0) noexcept;

// The work value in the provider's credits.
struct CodexWorkValueCreditValue {
    double observedCredits = 0;
    // In the producer's order; may be empty.
    QList<CodexWorkValueCreditEstimate> estimates;

    friend bool operator==(const CodexWorkValueCreditValue&, const CodexWorkValueCreditValue&) = default;
    static CodexWorkValueCreditValue fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValueCreditValue& value, size_t seed = 0) noexcept;

// An estimate made from a rate retained from an earlier calibration.
struct CodexWorkValueRetainedBaseline {
    double estimatedRemainingUSD = 0;
    std::optional<double> estimatedRemainingCredits;
    std::int64_t calibrationAtEpochSeconds = 0;
    std::int64_t sourceResetAtEpochSeconds = 0;
    std::int64_t sampleCount = 0;
    double observedPercentagePoints = 0;
    std::int64_t generatedAtEpochSeconds = 0;
    std::int64_t resetAtEpochSeconds = 0;
    double remainingFraction = 0;

    friend bool operator==(const CodexWorkValueRetainedBaseline&, const CodexWorkValueRetainedBaseline&) = default;
    static CodexWorkValueRetainedBaseline fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValueRetainedBaseline& value, size_t seed = 0) noexcept;

// The two public price sources.
enum class CodexWorkValuePublicSource {
    liteLLM,
    modelsDev,
};

QString rawValue(CodexWorkValuePublicSource source);
std::optional<CodexWorkValuePublicSource> fromRawValue(std::type_identity<CodexWorkValuePublicSource>, QStringView text);
size_t qHash(CodexWorkValuePublicSource source, size_t seed = 0) noexcept;

namespace codex_work_value_public_source {
// liteLLM, then modelsDev.
const QList<CodexWorkValuePublicSource>& allCases();
} // namespace codex_work_value_public_source

class CodexWorkValueSnapshot;

// A work value computed with one public source's prices.
struct CodexWorkValuePublicValue {
    CodexWorkValuePublicSource source = CodexWorkValuePublicSource::liteLLM;
    std::int64_t checkedAtEpochSeconds = 0;
    QString pricingVersion;
    // Absent when none could be computed. Shared, never changed once made.
    std::shared_ptr<const CodexWorkValueSnapshot> snapshot;

    // Two absent snapshots are equal; a present one is compared by value.
    friend bool operator==(const CodexWorkValuePublicValue& a, const CodexWorkValuePublicValue& b);
    static CodexWorkValuePublicValue fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};
size_t qHash(const CodexWorkValuePublicValue& value, size_t seed = 0) noexcept;

class CodexWorkValueSnapshot {
public:
    enum class Status {
        learning,
        ready,
        coverage,
        unavailable,
    };
    enum class Reason {
        collecting,
        accountTotalsDelayed,
        incompleteCoverage,
        unknownModel,
        historyUnavailable,
        identityUnavailable,
        noWeeklyLimit,
        ratesExpired,
        allowanceChanged,
        workloadChanged,
    };

    // A public value may hold a snapshot that holds public values again; decoding refuses data
    // nested deeper than this many snapshots inside the outermost one.
    static constexpr int kMaximumNesting = 16;

    Status status = Status::learning;
    Reason reason = Reason::collecting;
    std::optional<double> estimatedRemainingUSD;
    std::optional<double> lowerRemainingUSD;
    std::optional<double> upperRemainingUSD;
    // The share of the window's allowance left, 0 to 1.
    std::optional<double> remainingFraction;
    std::optional<std::int64_t> resetAtEpochSeconds;
    std::int64_t generatedAtEpochSeconds = 0;
    std::optional<std::int64_t> calibrationAtEpochSeconds;
    std::int64_t sampleCount = 0;
    double observedPercentagePoints = 0;
    double observedCostUSD = 0;
    // The version of the public prices used.
    QString pricingVersion;
    // An empty list is present and distinct from an absent one.
    std::optional<QList<CodexWorkValueMethodEstimate>> methodEstimates;
    std::optional<CodexWorkValueAccountCheck> accountCheck;
    std::optional<CodexWorkValueCreditValue> creditValue;
    std::optional<CodexWorkValueSourceEvidence> sourceEvidence;
    std::optional<CodexWorkValueRetainedBaseline> retainedBaseline;
    std::optional<QList<CodexWorkValuePublicValue>> publicValues;

    // Copied, moved and destroyed by functions compiled once, in its own source: inline, every
    // source that copies one would compile the member-wise code of all its lists again.
    CodexWorkValueSnapshot() = default;
    CodexWorkValueSnapshot(const CodexWorkValueSnapshot& other);
    CodexWorkValueSnapshot(CodexWorkValueSnapshot&& other) noexcept;
    CodexWorkValueSnapshot& operator=(const CodexWorkValueSnapshot& other);
    CodexWorkValueSnapshot& operator=(CodexWorkValueSnapshot&& other) noexcept;
    ~CodexWorkValueSnapshot();

    friend bool operator==(const CodexWorkValueSnapshot&, const CodexWorkValueSnapshot&) = default;

    static CodexWorkValueSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

QString rawValue(CodexWorkValueSnapshot::Status status);
std::optional<CodexWorkValueSnapshot::Status> fromRawValue(std::type_identity<CodexWorkValueSnapshot::Status>,
                                                           QStringView text);
QString rawValue(CodexWorkValueSnapshot::Reason reason);
std::optional<CodexWorkValueSnapshot::Reason> fromRawValue(std::type_identity<CodexWorkValueSnapshot::Reason>,
                                                           QStringView text);
size_t qHash(CodexWorkValueSnapshot::Status status, size_t seed = 0) noexcept;
size_t qHash(CodexWorkValueSnapshot::Reason reason, size_t seed = 0) noexcept;

// Consistent with ==.
size_t qHash(const CodexWorkValueSnapshot& value, size_t seed = 0) noexcept;

} // namespace velmora
