/*
 * Converts a calibration and its nested points and samples to and from JSON, field by field. The
 * nested records' own fromJson and toJson run when the outer ones reach anchor, samples and
 * lastPoint, so key names and the required or optional choice must match in each pair. Doubles go
 * through writable() on the way out, which keeps a NaN or infinity made in memory from spoiling
 * the saved record.
 */
#include "VelmoraRelay/work_value/codex_work_value_calibration.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/work_value/codex_work_value_coding.h"

#include <boost/json.hpp>

namespace velmora {

using work_value_coding::writable;

CodexWorkValueCalibration::Point CodexWorkValueCalibration::Point::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Point p;
    p.accountKey = o.required<QString>("accountKey");
    p.plan = o.required<QString>("plan");
    p.resetAt = o.required<std::int64_t>("resetAt");
    p.durationMinutes = o.required<std::int64_t>("durationMinutes");
    p.usedPercent = o.required<double>("usedPercent");
    p.timestamp = o.required<std::int64_t>("timestamp");
    return p;
}

boost::json::value CodexWorkValueCalibration::Point::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("accountKey", accountKey);
    e.put("plan", plan);
    e.put("resetAt", resetAt);
    e.put("durationMinutes", durationMinutes);
    // A usedPercent of NaN is written as 0 and reads back as a real 0 percent; 42.5 goes through
    // unchanged.
    e.put("usedPercent", writable(usedPercent));
    e.put("timestamp", timestamp);
    return e.take();
}

CodexWorkValueCalibration::Sample CodexWorkValueCalibration::Sample::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Sample s;
    s.percentagePoints = o.required<double>("percentagePoints");
    s.costUSD = o.required<double>("costUSD");
    s.timestamp = o.required<std::int64_t>("timestamp");
    s.workload = o.optional<CodexWorkValueWorkload>("workload");
    s.standardCredits = o.optional<double>("standardCredits");
    return s;
}

boost::json::value CodexWorkValueCalibration::Sample::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("percentagePoints", writable(percentagePoints));
    e.put("costUSD", writable(costUSD));
    e.put("timestamp", timestamp);
    e.putIfPresent("workload", workload);
    // An infinite value becomes nullopt here, so the key is left out and the sample reads back
    // with no credits instead of 0.
    e.putIfPresent("standardCredits", writable(standardCredits));
    return e.take();
}

CodexWorkValueCalibration CodexWorkValueCalibration::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueCalibration c;
    c.anchor = o.optional<Point>("anchor");
    c.samples = o.required<QList<Sample>>("samples");
    c.pendingTokens = o.required<std::int64_t>("pendingTokens");
    c.pendingCostUSD = o.required<double>("pendingCostUSD");
    // Assigned even when the key is absent: that replaces the member's initial 0.0 with nullopt,
    // keeping unknown credits apart from zero credits.
    c.pendingCredits = o.optional<double>("pendingCredits");
    c.pendingWorkload = o.required<CodexWorkValueWorkload>("pendingWorkload");
    c.lastPoint = o.optional<Point>("lastPoint");
    c.lastReason = o.required<CodexWorkValueSnapshot::Reason>("lastReason");
    c.coverageConfirmed = o.required<bool>("coverageConfirmed");
    return c;
}

boost::json::value CodexWorkValueCalibration::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.putIfPresent("anchor", anchor);
    e.put("samples", samples);
    e.put("pendingTokens", pendingTokens);
    // Non-finite amounts differ after a round trip: this required cost comes back as 0, the
    // optional credits below as unknown.
    e.put("pendingCostUSD", writable(pendingCostUSD));
    e.putIfPresent("pendingCredits", writable(pendingCredits));
    e.put("pendingWorkload", pendingWorkload);
    e.putIfPresent("lastPoint", lastPoint);
    e.put("lastReason", lastReason);
    e.put("coverageConfirmed", coverageConfirmed);
    return e.take();
}

} // namespace velmora
