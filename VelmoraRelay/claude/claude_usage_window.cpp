#include "VelmoraRelay/claude/claude_usage_window.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json/value.hpp>

#include <cmath>

namespace velmora {

namespace {
// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr std::int64_t kReferenceEpochMilliseconds = 978'307'200'000;
} // namespace

QString rawValue(ClaudeUsageHorizon horizon)
{
    return horizon == ClaudeUsageHorizon::week ? QStringLiteral("week") : QStringLiteral("session");
}

std::optional<ClaudeUsageHorizon> fromRawValue(std::type_identity<ClaudeUsageHorizon>, QStringView text)
{
    if (text == u"session")
        return ClaudeUsageHorizon::session;
    if (text == u"week")
        return ClaudeUsageHorizon::week;
    return std::nullopt;
}

namespace claude_usage_horizon {
std::int64_t durationSeconds(ClaudeUsageHorizon horizon)
{
    return horizon == ClaudeUsageHorizon::week ? 604'800 : 18'000;
}
} // namespace claude_usage_horizon

boost::json::value encodeClaudeDate(const QDateTime& date)
{
    return boost::json::value(double(date.toMSecsSinceEpoch() - kReferenceEpochMilliseconds) / 1000.0);
}

QDateTime decodeClaudeDate(const json::Decoder& decoder)
{
    const double seconds = decoder.number();
    const double milliseconds = std::round(seconds * 1000.0) + double(kReferenceEpochMilliseconds);
    // Beyond what a QDateTime (or any reading) can hold.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 8.64e15)
        decoder.failCorrupted(QStringLiteral("Date out of range"));
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(milliseconds), Qt::UTC);
}

ClaudeUsageWindow ClaudeUsageWindow::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ClaudeUsageWindow window;
    window.horizon = o.required<ClaudeUsageHorizon>("horizon");
    window.usedPercent = o.required<std::int64_t>("usedPercent");
    window.resetLabel = o.required<QString>("resetLabel");
    if (o.hasValue("resetsAt"))
        window.resetsAt = decodeClaudeDate(o.at("resetsAt"));
    return window;
}

boost::json::value ClaudeUsageWindow::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("horizon", horizon);
    e.put("usedPercent", usedPercent);
    e.put("resetLabel", resetLabel);
    if (resetsAt)
        e.putValue("resetsAt", encodeClaudeDate(*resetsAt));
    return e.take();
}

} // namespace velmora
