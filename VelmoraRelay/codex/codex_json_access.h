#pragma once

// Small lookups over Boost.JSON trees for reading the app-server's messages and the Codex home
// files, where a member of the wrong JSON type counts as absent. Internal to the Codex code.

#include "VelmoraRelay/platform/checked_math.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace velmora::codex_json {

inline QString toQString(const boost::json::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline boost::json::string_view toJsonKey(std::string_view key) { return boost::json::string_view(key.data(), key.size()); }

inline const boost::json::value* member(const boost::json::object& object, std::string_view key)
{
    return object.if_contains(toJsonKey(key));
}

inline const boost::json::object* objectMember(const boost::json::object& object, std::string_view key)
{
    const boost::json::value* v = member(object, key);
    return v ? v->if_object() : nullptr;
}

inline const boost::json::array* arrayMember(const boost::json::object& object, std::string_view key)
{
    const boost::json::value* v = member(object, key);
    return v ? v->if_array() : nullptr;
}

inline std::optional<QString> stringMember(const boost::json::object& object, std::string_view key)
{
    const boost::json::value* v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

// Whether the member is the JSON string `expected`, compared byte for byte.
inline bool stringMemberEquals(const boost::json::object& object, std::string_view key, std::string_view expected)
{
    const boost::json::value* v = member(object, key);
    return v && v->is_string() && std::string_view(v->get_string()) == expected;
}

// The integer value of any JSON number, a fractional one truncated toward zero; none for other
// types and for numbers outside the signed 64-bit range.
inline std::optional<std::int64_t> integerValue(const boost::json::value& v)
{
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64()) {
        const std::uint64_t u = v.get_uint64();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    if (v.is_double())
        return int64FromDouble(v.get_double());
    return std::nullopt;
}

inline std::optional<std::int64_t> integerMember(const boost::json::object& object, std::string_view key)
{
    const boost::json::value* v = member(object, key);
    return v ? integerValue(*v) : std::nullopt;
}

} // namespace velmora::codex_json
