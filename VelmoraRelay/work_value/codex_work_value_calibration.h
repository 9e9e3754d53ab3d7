#pragma once

// The state of one account's work value calibration: the observation it counts from, the samples
// (allowance points consumed against public-price cost), the usage recorded that no sample holds
// yet, the last observation and reason, and whether coverage was confirmed. Nothing here forms
// samples or moves the anchor: the records only hold and code that state.
//
// JSON: keys are the field names in declared order; absent optionals are left out and read back
// absent from a missing or null key; a missing or null required key, a wrong type (a fraction or
// an out-of-range number where an integer is required) or an unknown reason fails the decode.
// Decoding never fills in the new-calibration defaults.

#include "VelmoraRelay/model/codex_work_value_snapshot.h"
#include "VelmoraRelay/work_value/codex_work_value_workload.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct CodexWorkValueCalibration {
    // One observation of an allowance window.
    struct Point {
        QString accountKey;
        // The account's plan as reported with the allowance.
        QString plan;
        std::int64_t resetAt = 0;
        std::int64_t durationMinutes = 0;
        // Percent of the window used (100 = all).
        double usedPercent = 0;
        std::int64_t timestamp = 0;

        friend bool operator==(const Point&, const Point&) = default;
        static Point fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    struct Sample {
        double percentagePoints = 0;
        double costUSD = 0;
        std::int64_t timestamp = 0;
        std::optional<CodexWorkValueWorkload> workload;
        std::optional<double> standardCredits;

        static Sample fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    // The usage increment of one recorded event; kept in memory only.
    struct Delta {
        std::int64_t tokens = 0;
        double costUSD = 0;
        std::optional<double> standardCredits;
        bool complete = false;
        bool unknownModel = false;
        CodexWorkValueWorkload workload;
    };

    std::optional<Point> anchor;
    QList<Sample> samples;
    std::int64_t pendingTokens = 0;
    double pendingCostUSD = 0;
    // Present (0) in a new calibration; absent when unknown.
    std::optional<double> pendingCredits = 0.0;
    CodexWorkValueWorkload pendingWorkload;
    std::optional<Point> lastPoint;
    CodexWorkValueSnapshot::Reason lastReason = CodexWorkValueSnapshot::Reason::collecting;
    bool coverageConfirmed = false;

    static CodexWorkValueCalibration fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
