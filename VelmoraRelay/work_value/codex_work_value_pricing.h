#pragma once

// Token counts by kind of token, matching the four prices of a public rate card's components.
// `CodexWorkValuePricing` only names the record; no value of it exists.

#include <QHashFunctions>

#include <cstdint>

namespace boost::json {
class value;
} // namespace boost::json
namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

struct CodexWorkValuePricing {
    CodexWorkValuePricing() = delete;

    // Every count is a required signed 64-bit integer in JSON.
    struct Tokens {
        std::int64_t input = 0;
        std::int64_t cached = 0;
        std::int64_t cacheWrite = 0;
        std::int64_t output = 0;

        friend bool operator==(const Tokens&, const Tokens&) = default;
        static Tokens fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };
};

size_t qHash(const CodexWorkValuePricing::Tokens& tokens, size_t seed = 0) noexcept;

} // namespace velmora
