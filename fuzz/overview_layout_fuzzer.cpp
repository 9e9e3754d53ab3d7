// Feeds arbitrary text to the reader of the saved overview layout and checks: no crash or undefined
// behaviour; whatever it gives is normalised (one entry per surface, numbered 0, 1, 2, ... in
// order); and the layout's stored form reads back as the same layout.

#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "fuzz_support.h"

#include <QSet>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString stored = QString::fromUtf8(fuzz::bytesOf(data, size));
    const auto layout = VelmoraOverviewSurfaceLayout::fromEncodedString(stored);
    fuzz::check(layout == layout.normalized(), "a layout handed out that is not normalised");
    QSet<VelmoraSurfaceID> surfaces;
    for (qsizetype i = 0; i < layout.entries.size(); ++i) {
        fuzz::check(layout.entries[i].order == i, "entries not numbered in order");
        fuzz::check(!surfaces.contains(layout.entries[i].surfaceID), "a surface with two entries");
        surfaces.insert(layout.entries[i].surfaceID);
    }
    const QString encoded = layout.encodedString();
    fuzz::check(!encoded.isEmpty(), "a read layout that cannot be written");
    fuzz::check(VelmoraOverviewSurfaceLayout::fromEncodedString(encoded) == layout,
                "the stored form reads back as another layout");
    fuzz::check(VelmoraOverviewSurfaceLayout::fromEncodedString(encoded).encodedString() == encoded,
                "the stored form changes when written again");
    return 0;
}
