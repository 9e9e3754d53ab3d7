/*
 * Converts the four token counts to and from JSON and hashes them, so that a record can be stored
 * or used as a key in a Qt hash.
 */
#include "VelmoraRelay/work_value/codex_work_value_pricing.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

namespace velmora {

CodexWorkValuePricing::Tokens CodexWorkValuePricing::Tokens::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Tokens t;
    t.input = o.required<std::int64_t>("input");
    t.cached = o.required<std::int64_t>("cached");
    t.cacheWrite = o.required<std::int64_t>("cacheWrite");
    t.output = o.required<std::int64_t>("output");
    return t;
}

boost::json::value CodexWorkValuePricing::Tokens::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("input", input);
    e.put("cached", cached);
    e.put("cacheWrite", cacheWrite);
    e.put("output", output);
    return e.take();
}

size_t qHash(const CodexWorkValuePricing::Tokens& t, size_t seed) noexcept
{
    // Covers the same four fields as operator==, so equal records hash alike; a field added to one
    // belongs in the other.
    return qHashMulti(seed, t.input, t.cached, t.cacheWrite, t.output);
}

} // namespace velmora
