#pragma once

// The usage of the published content state: a usage snapshot written in its compact form with a
// quota label limit. Write-only; readers read a CodexUsageSnapshot.

#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <cstdint>

namespace boost::json {
class value;
}
namespace velmora::json {
class CodingUserInfo;
}

namespace velmora {

struct AgentActivityUsagePayload {
    CodexUsageSnapshot usage;
    // The largest quota label length, in Unicode scalars (zero or more).
    std::int64_t labelLimit = 80;

    // CodexUsageSnapshot::toJson(userInfo, labelLimit).
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
