/*
 * Gives QML a symbol's icon address, with has() as the gate: an empty or unmapped name yields an
 * empty URL before any address is built.
 */
#include "VelmoraRelay/board_views/velmora_board_symbols.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

namespace velmora {

QUrl VelmoraBoardSymbols::url(const QString& name, const QColor& color) const
{
    return has(name) ? velmora_symbol_image::url(name, color) : QUrl();
}

bool VelmoraBoardSymbols::has(const QString& name) const
{
    return !name.isEmpty() && velmora_symbol_image::iconFile(name).has_value();
}

} // namespace velmora

#include "moc_velmora_board_symbols.cpp"
