#pragma once

// Coding of shader JSON values through the shared JSON layer (for the .cpp files of this folder).

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/shader_views/velmora_shader_json_value.h"

namespace velmora::json {

template <>
struct JsonCoding<VelmoraShaderJSONValue> {
    static VelmoraShaderJSONValue decode(const Decoder& d)
    {
        auto value = VelmoraShaderJSONValue::fromJson(d.raw());
        if (!value)
            d.failCorrupted(QStringLiteral("the number is not finite"));
        return std::move(*value);
    }
    static boost::json::value encode(const VelmoraShaderJSONValue& v, const CodingUserInfo&) { return v.toJson(); }
};

} // namespace velmora::json
