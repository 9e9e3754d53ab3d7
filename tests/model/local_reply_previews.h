#pragma once

#include "VelmoraRelay/model/velmora_task_reply_preview.h"
#include "VelmoraRelay/platform/json_coding.h"

namespace velmora::testing {

// The coding information under which the reply previews are written and read (on this device only).
inline json::CodingUserInfo localPreviews()
{
    json::CodingUserInfo info;
    info.set(localReplyPreviewsUserInfoKey(), true);
    return info;
}

} // namespace velmora::testing
