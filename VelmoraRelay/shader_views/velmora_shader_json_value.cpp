/*
 * Holds one JSON value as a type tag plus one field per kind, and converts it to and from
 * boost::json. The static makers set the tag and its matching field together, and the accessors,
 * writer and comparison consult the tag before touching a field. Reading and writing recurse
 * through arrays and objects. A number that is not finite is refused on the way in, so equality
 * and output never have to deal with one.
 */
#include "VelmoraRelay/shader_views/velmora_shader_json_value.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <cmath>

namespace velmora {

VelmoraShaderJSONValue VelmoraShaderJSONValue::boolean(bool value)
{
    VelmoraShaderJSONValue v;
    v.m_type = Type::boolean;
    v.m_bool = value;
    return v;
}

VelmoraShaderJSONValue VelmoraShaderJSONValue::number(double value)
{
    VelmoraShaderJSONValue v;
    // Returning before the tag is set leaves the default null, so a value tagged as a number
    // always holds a finite one.
    if (!std::isfinite(value))
        return v;
    v.m_type = Type::number;
    v.m_number = value;
    return v;
}

VelmoraShaderJSONValue VelmoraShaderJSONValue::string(const QString& value)
{
    VelmoraShaderJSONValue v;
    v.m_type = Type::string;
    v.m_string = value;
    return v;
}

VelmoraShaderJSONValue VelmoraShaderJSONValue::array(Array values)
{
    VelmoraShaderJSONValue v;
    v.m_type = Type::array;
    v.m_array = std::move(values);
    return v;
}

VelmoraShaderJSONValue VelmoraShaderJSONValue::object(Object members)
{
    VelmoraShaderJSONValue v;
    v.m_type = Type::object;
    v.m_object = std::move(members);
    return v;
}

// There is no conversion between kinds: the string "true" or the number 1 gives none here, just as
// null does.
std::optional<bool> VelmoraShaderJSONValue::boolValue() const
{
    return m_type == Type::boolean ? std::optional<bool>(m_bool) : std::nullopt;
}

std::optional<double> VelmoraShaderJSONValue::numberValue() const
{
    return m_type == Type::number ? std::optional<double>(m_number) : std::nullopt;
}

std::optional<QString> VelmoraShaderJSONValue::stringValue() const
{
    return m_type == Type::string ? std::optional<QString>(m_string) : std::nullopt;
}

// The pointer leads into this value, so it must not outlive it or be kept across an assignment to
// it. An empty array still gives a pointer; only another kind gives nullptr.
const VelmoraShaderJSONValue::Array* VelmoraShaderJSONValue::arrayValue() const
{
    return m_type == Type::array ? &m_array : nullptr;
}

const VelmoraShaderJSONValue::Object* VelmoraShaderJSONValue::objectValue() const
{
    return m_type == Type::object ? &m_object : nullptr;
}

// JSON null succeeds and gives a null value, whereas none means failure. One refused number at any
// depth makes the whole tree fail, so a caller never receives a partly read array or object.
std::optional<VelmoraShaderJSONValue> VelmoraShaderJSONValue::fromJson(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::null: return VelmoraShaderJSONValue();
    case boost::json::kind::bool_: return boolean(value.get_bool());
    // A double holds integers exactly up to 2^53. Beyond that they round: 9007199254740993 is
    // stored as 9007199254740992.
    case boost::json::kind::int64: return number(double(value.get_int64()));
    case boost::json::kind::uint64: return number(double(value.get_uint64()));
    case boost::json::kind::double_:
        // The test has to come before number(), which would turn the value into an ordinary null
        // and hide the failure from the caller.
        if (!std::isfinite(value.get_double()))
            return std::nullopt;
        return number(value.get_double());
    case boost::json::kind::string: {
        const auto& s = value.get_string();
        return string(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    case boost::json::kind::array: {
        Array values;
        for (const auto& element : value.get_array()) {
            auto decoded = fromJson(element);
            if (!decoded)
                return std::nullopt;
            values.append(std::move(*decoded));
        }
        return array(std::move(values));
    }
    case boost::json::kind::object: {
        Object members;
        for (const auto& member : value.get_object()) {
            auto decoded = fromJson(member.value());
            if (!decoded)
                return std::nullopt;
            members.insert(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())), std::move(*decoded));
        }
        return object(std::move(members));
    }
    }
    return std::nullopt;
}

// Numbers leave as doubles whatever kind they were read from: an integer 3 comes back as the
// double 3.0.
boost::json::value VelmoraShaderJSONValue::toJson() const
{
    switch (m_type) {
    case Type::boolean: return boost::json::value(m_bool);
    case Type::number: return boost::json::value(m_number);
    case Type::string: return json::makeString(m_string);
    case Type::array: {
        boost::json::array a;
        for (const auto& element : m_array)
            a.push_back(element.toJson());
        return a;
    }
    case Type::object: {
        boost::json::object o;
        for (auto it = m_object.cbegin(); it != m_object.cend(); ++it)
            o[it.key().toStdString()] = it.value().toJson();
        return o;
    }
    case Type::null: break;
    }
    return nullptr;
}

// Sorting the keys makes equal objects give the same text.
QString VelmoraShaderJSONValue::jsonText() const
{
    json::WriteOptions options;
    options.sortedKeys = true;
    const auto bytes = json::write(toJson(), options);
    return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("null");
}

// Strings, numbers, booleans and null never match by themselves, so a bare "mouse" in an array
// does not count. In {"type": "group", "items": [{"type": "mouse"}]} the outer type fails, the
// search goes on through the members, and the object inside "items" matches.
bool VelmoraShaderJSONValue::containsPointerDriver() const
{
    if (m_type == Type::array)
        return std::any_of(m_array.cbegin(), m_array.cend(), [](const auto& e) { return e.containsPointerDriver(); });
    if (m_type != Type::object)
        return false;
    const auto type = m_object.constFind(QStringLiteral("type"));
    if (type != m_object.cend() && type->m_type == Type::string
        && (type->m_string == u"mouse" || type->m_string == u"mouse-position"))
        return true;
    return std::any_of(m_object.cbegin(), m_object.cend(), [](const auto& e) { return e.containsPointerDriver(); });
}

// Only the field that the tag selects is compared. Arrays compare element by element in order, and
// containers recurse through this same operator.
bool VelmoraShaderJSONValue::operator==(const VelmoraShaderJSONValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::boolean: return m_bool == other.m_bool;
    case Type::number: return m_number == other.m_number;
    case Type::string: return m_string == other.m_string;
    case Type::array: return m_array == other.m_array;
    case Type::object: return m_object == other.m_object;
    case Type::null: return true;
    }
    return false;
}

} // namespace velmora
