#include "VelmoraRelay/provider_usage/additional_usage_reading.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/rfc3339.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cmath>
#include <string_view>

namespace velmora::additional_usage_reading {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

const object kEmptyObject;
const array kEmptyArray;

const value* member(const object& parent, std::string_view key) { return parent.if_contains(key); }

// An object member, or the empty object when it is absent or of another type.
const object& objectAt(const object& parent, std::string_view key)
{
    const value* v = member(parent, key);
    return v && v->is_object() ? v->get_object() : kEmptyObject;
}

// A list whose every element is an object; the empty list otherwise.
const array& objectListAt(const object& parent, std::string_view key)
{
    const value* v = member(parent, key);
    if (!v || !v->is_array())
        return kEmptyArray;
    for (const value& element : v->get_array()) {
        if (!element.is_object())
            return kEmptyArray;
    }
    return v->get_array();
}

std::optional<QString> textAt(const object& parent, std::string_view key)
{
    const value* v = member(parent, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
}

std::optional<bool> booleanAt(const object& parent, std::string_view key)
{
    const value* v = member(parent, key);
    if (!v || !v->is_bool())
        return std::nullopt;
    return v->get_bool();
}

bool isPercent(double v) { return v >= 0 && v <= 100; }
bool isFraction(double v) { return v >= 0 && v <= 1; }

AdditionalUsageWindow window(QString id, QString label, double usedPercent, std::optional<double> resetsAt,
                             std::optional<CodexUsageHorizon> horizon = std::nullopt,
                             std::optional<std::int64_t> durationMinutes = std::nullopt)
{
    AdditionalUsageWindow w;
    w.id = std::move(id);
    w.label = std::move(label);
    w.usedPercent = usedPercent;
    w.resetsAt = resetsAt;
    w.horizon = horizon;
    w.durationMinutes = durationMinutes;
    return w;
}

QList<AdditionalUsageWindow> cursorWindows(const object& root)
{
    QList<AdditionalUsageWindow> out;
    const std::optional<double> cycleEnd = date(member(root, "billingCycleEnd"));
    const object& individual = objectAt(root, "individualUsage");
    const object& plan = objectAt(individual, "plan");
    if (const auto total = number(member(plan, "totalPercentUsed")); total && isPercent(*total))
        out << window(QStringLiteral("totalPercentUsed"), QStringLiteral("Included usage"), *total, cycleEnd,
                      CodexUsageHorizon::month);
    if (const auto api = number(member(plan, "apiPercentUsed")); api && isPercent(*api))
        out << window(QStringLiteral("apiPercentUsed"), QStringLiteral("API usage"), *api, cycleEnd);
    const object& onDemand = objectAt(individual, "onDemand");
    const auto limit = number(member(onDemand, "limit"));
    const auto used = number(member(onDemand, "used"));
    if (booleanAt(onDemand, "enabled") == true && limit && *limit > 0 && used) {
        const double percent = *used / *limit * 100;
        if (std::isfinite(percent) && isPercent(percent))
            out << window(QStringLiteral("onDemand"), QStringLiteral("On demand spending limit"), percent, cycleEnd);
    }
    return out;
}

QList<AdditionalUsageWindow> antigravityWindows(const object& root)
{
    QList<AdditionalUsageWindow> out;
    const array& groups = objectListAt(objectAt(root, "response"), "groups");
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const object& group = groups[g].get_object();
        const QString groupName = textAt(group, "displayName").value_or(QStringLiteral("Model quota"));
        const array& buckets = objectListAt(group, "buckets");
        for (std::size_t b = 0; b < buckets.size(); ++b) {
            const object& bucket = buckets[b].get_object();
            const auto remaining = number(member(bucket, "remainingFraction"));
            if (!remaining || !isFraction(*remaining))
                continue;
            const QString bucketName = textAt(bucket, "displayName").value_or(QStringLiteral("Allowance"));
            out << window(QStringLiteral("%1-%2").arg(g).arg(b), groupName + QStringLiteral(" \u00b7 ") + bucketName,
                          (1 - *remaining) * 100, date(member(bucket, "resetTime")));
        }
    }
    return out;
}

QList<AdditionalUsageWindow> glmWindows(const object& root)
{
    QList<AdditionalUsageWindow> out;
    const array& limits = objectListAt(objectAt(root, "data"), "limits");
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const object& limit = limits[i].get_object();
        const auto percentage = number(member(limit, "percentage"));
        if (!percentage || !isPercent(*percentage))
            continue;
        const auto unit = number(member(limit, "unit"));
        const auto count = number(member(limit, "number"));
        QString label = QStringLiteral("Provider allowance");
        std::optional<CodexUsageHorizon> horizon;
        std::optional<std::int64_t> duration;
        if (textAt(limit, "type") == QStringLiteral("TIME_LIMIT")) {
            label = QStringLiteral("MCP monthly limit");
        } else if (unit == 3.0 && count == 5.0) {
            label = QStringLiteral("Five-hour limit");
            horizon = CodexUsageHorizon::fiveHour;
            duration = 300;
        } else if (unit == 6.0 && count == 1.0) {
            label = QStringLiteral("Weekly limit");
            horizon = CodexUsageHorizon::week;
            duration = 10080;
        }
        std::optional<double> resetsAt;
        if (const auto next = number(member(limit, "nextResetTime")); next && *next > 0)
            resetsAt = *next / 1000;
        out << window(QStringLiteral("limit-%1").arg(i), label, *percentage, resetsAt, horizon, duration);
    }
    return out;
}

QList<AdditionalUsageWindow> openCodeWindows(const object& root)
{
    struct Row {
        const char* key;
        const char* label;
        CodexUsageHorizon horizon;
        std::optional<std::int64_t> duration;
    };
    static const Row rows[] = {
        {"rolling", "Rolling limit", CodexUsageHorizon::fiveHour, 300},
        {"weekly", "Weekly limit", CodexUsageHorizon::week, 10080},
        {"monthly", "Monthly limit", CodexUsageHorizon::month, std::nullopt},
    };
    QList<AdditionalUsageWindow> out;
    const object& usage = objectAt(root, "usage");
    for (const Row& row : rows) {
        const value* entry = member(usage, row.key);
        if (!entry || !entry->is_object())
            continue;
        const object& item = entry->get_object();
        const auto percent = number(member(item, "percent"));
        if (textAt(item, "status") != QStringLiteral("ok") || !percent || !isPercent(*percent))
            continue;
        out << window(QString::fromLatin1(row.key), QString::fromLatin1(row.label), *percent,
                      date(member(item, "resetsAt")), row.horizon, row.duration);
    }
    return out;
}

// GLM tells failures in the body as well as by status.
std::optional<AdditionalUsageError> glmBodyFailure(const object& root)
{
    const auto code = number(member(root, "code"));
    if (code == 401.0 || code == 403.0)
        return AdditionalUsageError::needsAuth();
    if (code == 429.0)
        return AdditionalUsageError::rateLimited(300);
    const auto success = booleanAt(root, "success");
    if (success == false)
        return AdditionalUsageError::invalidResponse();
    if (code && *code != 200)
        return AdditionalUsageError::invalidResponse();
    if (!success && code != 200.0)
        return AdditionalUsageError::invalidResponse();
    return std::nullopt;
}

} // namespace

std::optional<double> number(const value* v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->to_number<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> date(const value* v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    const auto& text = v->get_string();
    const auto moment = parseRfc3339(std::string_view(text.data(), text.size()));
    if (!moment)
        return std::nullopt;
    return moment->epochSecondsDouble();
}

Expected<object, AdditionalUsageFailure> jsonObject(QByteArrayView data)
{
    json::ParseOptions options;
    options.allowFragments = false;
    auto parsed = json::parse(data, options);
    if (!parsed)
        return unexpected(AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::json, parsed.error().message,
                                                        int(parsed.error().offset)));
    if (!parsed->is_object())
        return unexpected(AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
    return std::move(parsed->get_object());
}

Expected<QList<AdditionalUsageWindow>, AdditionalUsageFailure> windows(QByteArrayView data,
                                                                       AdditionalUsageProvider provider)
{
    const auto parsed = additional_usage_reading::jsonObject(data);
    if (!parsed)
        return unexpected(parsed.error());
    const object& root = *parsed;

    QList<AdditionalUsageWindow> out;
    switch (provider) {
    case AdditionalUsageProvider::cursor:
        out = cursorWindows(root);
        break;
    case AdditionalUsageProvider::antigravity:
        out = antigravityWindows(root);
        break;
    case AdditionalUsageProvider::glm:
        if (const auto failure = glmBodyFailure(root))
            return unexpected(AdditionalUsageFailure(*failure));
        out = glmWindows(root);
        break;
    case AdditionalUsageProvider::opencode:
        out = openCodeWindows(root);
        break;
    case AdditionalUsageProvider::codebuddy:
        // CodeBuddy's answers are mapped by its own client.
        return unexpected(AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
    }
    if (out.isEmpty())
        return unexpected(AdditionalUsageFailure(AdditionalUsageError::unavailable()));
    return out;
}

} // namespace velmora::additional_usage_reading
