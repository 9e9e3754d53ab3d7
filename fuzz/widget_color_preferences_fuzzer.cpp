// Feeds arbitrary text to the reader of the stored widget colour preferences and checks: no crash
// or undefined behaviour; what it gives is the original palette or a valid record (every colour at
// most FFFFFF, distinct pace colours); a record that decodes and is valid comes back as stored; and
// the record's stored form reads back as the same record.

#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

bool valid(const VelmoraWidgetColorPreferences& p)
{
    constexpr auto largest = VelmoraWidgetColorPreferences::kLargestColorValue;
    return p.usage <= largest && p.overPace <= largest && p.pace <= largest && p.resetLine <= largest
        && p.hasDistinctPaceColors();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto read = VelmoraWidgetColorPreferences::decoded(QString::fromUtf8(bytes));
    fuzz::check(read == VelmoraWidgetColorPreferences::defaults() || valid(read), "an invalid record was read");
    if (const auto record = json::decodeJson<VelmoraWidgetColorPreferences>(bytes); record && valid(*record)
        && QString::fromUtf8(bytes).toUtf8() == bytes)
        fuzz::check(read == *record, "a valid record did not come back as stored");
    const QString stored = read.storedValue();
    fuzz::check(!stored.isEmpty(), "a read record that cannot be written");
    fuzz::check(VelmoraWidgetColorPreferences::decoded(stored) == read, "the stored form reads back as another record");
    (void)read.usageDisplayColor();
    (void)read.overPaceDisplayColor();
    (void)read.paceDisplayColor();
    return 0;
}
