// Feeds arbitrary bytes to the reader of the island preferences body the bridge answers with and
// checks: no crash or undefined behaviour; a record that reads is written the same by the tree
// encoder and the direct writer; and what is written reads back as the same record.

#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto read = json::decodeJson<VelmoraIslandPreferences>(fuzz::bytesOf(data, size));
    if (!read)
        return 0;
    const auto encoded = json::encodeJson(*read);
    fuzz::check(encoded.has_value(), "a read record that cannot be written");
    json::DirectWriter writer;
    read->writeJson(writer, json::CodingUserInfo{});
    const auto direct = writer.finish();
    fuzz::check(direct.has_value() && *direct == *encoded, "the direct writer writes another text");
    const auto again = json::decodeJson<VelmoraIslandPreferences>(*encoded);
    fuzz::check(again.has_value() && *again == *read, "the written record reads back as another");
    fuzz::check(VelmoraIslandPreferences::fromJsonString(read->jsonString()) == *read,
                "the record's text reads back as another");
    fuzz::check(qHash(*again) == qHash(*read), "equal records hash apart");
    (void)read->compactElements();
    return 0;
}
