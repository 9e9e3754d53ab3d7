#pragma once

// The estimated money value of a provider's remaining allowance. Its fields belong to the work
// value estimate; the usage records carry it as a whole JSON object that they write back unchanged.

#include <QHashFunctions>

#include <memory>

namespace boost::json {
class object;
class value;
} // namespace boost::json
namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

class CodexWorkValueSnapshot {
public:
    // An empty object.
    CodexWorkValueSnapshot();
    // Numbers inside that JSON cannot hold (NaN, infinities) become null, so that the value can
    // always be written.
    explicit CodexWorkValueSnapshot(const boost::json::object& object);

    const boost::json::object& object() const;

    // JSON values compared as values: members by name whatever their order, arrays in order, and
    // numbers numerically (an integer equals the floating-point number of the same value, so a
    // value survives being written and read again).
    friend bool operator==(const CodexWorkValueSnapshot& a, const CodexWorkValueSnapshot& b);

    // Any JSON object; anything else fails.
    static CodexWorkValueSnapshot fromJson(const json::Decoder& decoder);
    // The object as it stands.
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

private:
    std::shared_ptr<const boost::json::object> m_object;
};

// Consistent with ==.
size_t qHash(const CodexWorkValueSnapshot& value, size_t seed = 0) noexcept;

} // namespace velmora
