/*
 * Converts a workload to and from JSON under five fixed keys, which have to match in both
 * directions because reading requires all of them.
 */
#include "VelmoraRelay/work_value/codex_work_value_workload.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/work_value/codex_work_value_coding.h"

#include <boost/json.hpp>

namespace velmora {

CodexWorkValueWorkload CodexWorkValueWorkload::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexWorkValueWorkload w;
    w.mix = o.required<QMap<QString, double>>("mix");
    w.input = o.required<double>("input");
    w.cached = o.required<double>("cached");
    w.output = o.required<double>("output");
    w.longContext = o.required<double>("longContext");
    return w;
}

boost::json::value CodexWorkValueWorkload::toJson(const json::CodingUserInfo& userInfo) const
{
    // The shares go through writable one by one into a copy, as the members themselves can't
    // change in a const method. An empty mix gives an empty copy that is still put, so the
    // required "mix" key is there on reading.
    QMap<QString, double> writableMix;
    for (auto it = mix.cbegin(); it != mix.cend(); ++it)
        writableMix.insert(it.key(), work_value_coding::writable(it.value()));
    json::ObjectEncoder e(userInfo);
    e.put("mix", writableMix);
    e.put("input", work_value_coding::writable(input));
    e.put("cached", work_value_coding::writable(cached));
    e.put("output", work_value_coding::writable(output));
    e.put("longContext", work_value_coding::writable(longContext));
    return e.take();
}

} // namespace velmora
