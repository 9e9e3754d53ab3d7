#include "VelmoraRelay/model/codex_work_value_snapshot.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace velmora {

namespace {

void replaceNonFiniteNumbers(boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::double_:
        if (!std::isfinite(value.get_double()))
            value = nullptr;
        break;
    case boost::json::kind::array:
        for (auto& element : value.get_array())
            replaceNonFiniteNumbers(element);
        break;
    case boost::json::kind::object:
        for (auto& member : value.get_object())
            replaceNonFiniteNumbers(member.value());
        break;
    default: break;
    }
}

// A number in one form per value: integral values (also those stored as doubles) as a signed or
// unsigned integer, every other value as its double. Negative zero becomes the integer 0.
using CanonicalNumber = std::variant<std::int64_t, std::uint64_t, double>;

CanonicalNumber canonicalNumber(const boost::json::value& v)
{
    if (v.is_int64()) {
        const std::int64_t i = v.get_int64();
        if (i >= 0)
            return std::uint64_t(i);
        return i;
    }
    if (v.is_uint64())
        return v.get_uint64();
    const double d = v.get_double();
    if (std::trunc(d) == d) {
        if (d >= 0 && d < 18446744073709551616.0)
            return std::uint64_t(d);
        if (d < 0 && d >= -9223372036854775808.0)
            return std::int64_t(d);
    }
    return d;
}

bool equalValues(const boost::json::value& a, const boost::json::value& b);

bool equalObjects(const boost::json::object& x, const boost::json::object& y)
{
    if (x.size() != y.size())
        return false;
    for (const auto& member : x) {
        const auto* other = y.if_contains(member.key());
        if (!other || !equalValues(member.value(), *other))
            return false;
    }
    return true;
}

bool equalValues(const boost::json::value& a, const boost::json::value& b)
{
    if (a.is_number() && b.is_number())
        return canonicalNumber(a) == canonicalNumber(b);
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case boost::json::kind::array: {
        const auto& x = a.get_array();
        const auto& y = b.get_array();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!equalValues(x[i], y[i]))
                return false;
        }
        return true;
    }
    case boost::json::kind::object: return equalObjects(a.get_object(), b.get_object());
    default: return a == b; // null, Boolean, string
    }
}

size_t hashValue(const boost::json::value& v, size_t seed);

size_t hashObject(const boost::json::object& o, size_t seed)
{
    // Members in any order hash alike: their hashes are summed.
    size_t sum = 0;
    for (const auto& member : o) {
        const auto key = member.key();
        sum += hashValue(member.value(), qHashMulti(0, QByteArrayView(key.data(), qsizetype(key.size()))));
    }
    return qHashMulti(seed, 7, o.size(), sum);
}

size_t hashValue(const boost::json::value& v, size_t seed)
{
    if (v.is_number()) {
        const CanonicalNumber n = canonicalNumber(v);
        if (const auto* u = std::get_if<std::uint64_t>(&n))
            return qHashMulti(seed, 1, *u);
        if (const auto* i = std::get_if<std::int64_t>(&n))
            return qHashMulti(seed, 2, *i);
        return qHashMulti(seed, 3, std::get<double>(n));
    }
    switch (v.kind()) {
    case boost::json::kind::null: return qHashMulti(seed, 0);
    case boost::json::kind::bool_: return qHashMulti(seed, 4, v.get_bool());
    case boost::json::kind::string: {
        const auto& s = v.get_string();
        return qHashMulti(seed, 5, QByteArrayView(s.data(), qsizetype(s.size())));
    }
    case boost::json::kind::array: {
        const auto& a = v.get_array();
        seed = qHashMulti(seed, 6, a.size());
        for (const auto& element : a)
            seed = hashValue(element, seed);
        return seed;
    }
    case boost::json::kind::object: return hashObject(v.get_object(), seed);
    default: return seed;
    }
}

const std::shared_ptr<const boost::json::object>& emptyObject()
{
    static const auto empty = std::make_shared<const boost::json::object>();
    return empty;
}

} // namespace

CodexWorkValueSnapshot::CodexWorkValueSnapshot() : m_object(emptyObject()) {}

CodexWorkValueSnapshot::CodexWorkValueSnapshot(const boost::json::object& object)
{
    boost::json::value copy(object);
    replaceNonFiniteNumbers(copy);
    m_object = std::make_shared<const boost::json::object>(std::move(copy.get_object()));
}

const boost::json::object& CodexWorkValueSnapshot::object() const { return *m_object; }

bool operator==(const CodexWorkValueSnapshot& a, const CodexWorkValueSnapshot& b)
{
    if (a.m_object == b.m_object)
        return true;
    return equalObjects(*a.m_object, *b.m_object);
}

CodexWorkValueSnapshot CodexWorkValueSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    return CodexWorkValueSnapshot(o.raw());
}

boost::json::value CodexWorkValueSnapshot::toJson(const json::CodingUserInfo&) const
{
    return boost::json::value(*m_object);
}

size_t qHash(const CodexWorkValueSnapshot& value, size_t seed) noexcept
{
    return hashObject(value.object(), seed);
}

} // namespace velmora
