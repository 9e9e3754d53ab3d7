// Feeds arbitrary bytes as the widget host's placed widgets file and checks: no crash or undefined
// behaviour; the file is left as it was; and the widgets it holds, saved again, load as the same
// widgets.

#include "VelmoraRelay/widget_host/velmora_placed_widgets.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/stored/widgets.json");
    fuzz::writeFile(path, bytes);
    const auto loaded = VelmoraPlacedWidgets::load(path);
    QFile file(path);
    fuzz::check(file.open(QIODevice::ReadOnly) && file.readAll() == bytes, "reading changed the file");
    if (!loaded)
        return 0;
    const QString saved = fuzz::scratchFolder() + QStringLiteral("/saved/widget-host/widgets.json");
    fuzz::check(VelmoraPlacedWidgets::save(saved, *loaded).has_value(), "loaded widgets that cannot be saved");
    const auto again = VelmoraPlacedWidgets::load(saved);
    fuzz::check(again.has_value() && *again == *loaded, "saved widgets load as others");
    return 0;
}
