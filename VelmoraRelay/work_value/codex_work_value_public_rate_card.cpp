/*
 * Converts a public rate card to and from JSON, one level at a time: a card holds a map of rates,
 * a rate holds its standard prices and its tiers, and a tier holds prices of its own. Each level
 * names only its own keys and leaves the nested values to their own pair of functions. A key has
 * to be spelled the same in fromJson and toJson, or a written card can't be read back. Prices pass
 * through writable before they are put; the integers and strings don't.
 */
#include "VelmoraRelay/work_value/codex_work_value_public_rate_card.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/work_value/codex_work_value_coding.h"

#include <boost/json.hpp>

namespace velmora {

using work_value_coding::writable;
using Card = CodexWorkValuePublicRateCard;

Card::Components Card::Components::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Components c;
    c.input = o.required<double>("input");
    c.output = o.required<double>("output");
    // A missing price stays empty instead of becoming 0, so "no cached price known" remains
    // distinct from "cached tokens are free".
    c.cached = o.optional<double>("cached");
    c.cacheWrite = o.optional<double>("cacheWrite");
    return c;
}

boost::json::value Card::Components::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("input", writable(input));
    e.put("output", writable(output));
    e.putIfPresent("cached", writable(cached));
    e.putIfPresent("cacheWrite", writable(cacheWrite));
    return e.take();
}

Card::Tier Card::Tier::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Tier t;
    t.aboveInputTokens = o.required<std::int64_t>("aboveInputTokens");
    t.components = o.required<Components>("components");
    return t;
}

boost::json::value Card::Tier::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("aboveInputTokens", aboveInputTokens);
    e.put("components", components);
    return e.take();
}

Card::Rate Card::Rate::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Rate r;
    r.standard = o.required<Components>("standard");
    // Tiers keep the order of the array. Nothing here sorts them by threshold, so code that picks
    // a tier can't take a rising order for granted.
    r.tiers = o.required<QList<Tier>>("tiers");
    return r;
}

boost::json::value Card::Rate::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("standard", standard);
    e.put("tiers", tiers);
    return e.take();
}

Card Card::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Card card;
    card.source = o.required<CodexWorkValuePublicSource>("source");
    card.fetchedAtEpochSeconds = o.required<std::int64_t>("fetchedAtEpochSeconds");
    card.version = o.required<QString>("version");
    card.rates = o.required<QMap<QString, Rate>>("rates");
    return card;
}

boost::json::value Card::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("source", source);
    e.put("fetchedAtEpochSeconds", fetchedAtEpochSeconds);
    e.put("version", version);
    e.put("rates", rates);
    return e.take();
}

} // namespace velmora
