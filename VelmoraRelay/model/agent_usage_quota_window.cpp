#include "VelmoraRelay/model/agent_usage_quota_window.h"

#include "VelmoraRelay/model/usage_coding_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"

#include <boost/json.hpp>

namespace velmora {

QString rawValue(AgentUsageQuotaUnit unit)
{
    switch (unit) {
    case AgentUsageQuotaUnit::credits: break;
    }
    return QStringLiteral("credits");
}

std::optional<AgentUsageQuotaUnit> fromRawValue(std::type_identity<AgentUsageQuotaUnit>, QStringView text)
{
    if (text == u"credits")
        return AgentUsageQuotaUnit::credits;
    return std::nullopt;
}

size_t qHash(AgentUsageQuotaUnit unit, size_t seed) noexcept { return qHashMulti(seed, rawValue(unit)); }

AgentUsageQuotaWindow AgentUsageQuotaWindow::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    AgentUsageQuotaWindow window;
    window.id = o.required<QString>("id");
    window.label = o.required<QString>("label");
    window.usedFraction = o.required<double>("usedFraction");
    window.resetAtEpochSeconds = o.optional<std::int64_t>("resetAtEpochSeconds");
    window.usedAmount = o.optional<double>("usedAmount");
    window.totalAmount = o.optional<double>("totalAmount");
    window.unit = o.optional<AgentUsageQuotaUnit>("unit");
    window.expiresAtEpochSeconds = o.optional<std::int64_t>("expiresAtEpochSeconds");
    return window;
}

template <class Encoder>
void AgentUsageQuotaWindow::encodeMembers(Encoder& e) const
{
    e.put("id", id);
    e.put("label", label);
    e.put("usedFraction", usage_coding::writableFraction(usedFraction));
    e.putIfPresent("resetAtEpochSeconds", resetAtEpochSeconds);
    e.putIfPresent("usedAmount", usage_coding::writableNumber(usedAmount));
    e.putIfPresent("totalAmount", usage_coding::writableNumber(totalAmount));
    e.putIfPresent("unit", unit);
    e.putIfPresent("expiresAtEpochSeconds", expiresAtEpochSeconds);
}

boost::json::value AgentUsageQuotaWindow::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void AgentUsageQuotaWindow::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

size_t qHash(const AgentUsageQuotaWindow& w, size_t seed) noexcept
{
    return usage_coding::HashFeeder(seed)
        .add(w.id)
        .add(w.label)
        .add(w.usedFraction)
        .add(w.resetAtEpochSeconds)
        .add(w.usedAmount)
        .add(w.totalAmount)
        .add(w.unit)
        .add(w.expiresAtEpochSeconds)
        .result();
}

} // namespace velmora
