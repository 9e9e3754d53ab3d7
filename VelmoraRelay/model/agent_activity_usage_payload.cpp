#include "VelmoraRelay/model/agent_activity_usage_payload.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

namespace velmora {

boost::json::value AgentActivityUsagePayload::toJson(const json::CodingUserInfo& userInfo) const
{
    return usage.toJson(userInfo, labelLimit);
}

} // namespace velmora
