/*
 * Takes over the reader that state() calls on each read; no state is cached.
 */
#include "VelmoraRelay/app/velmora_mac_window_display_source.h"

namespace velmora {

VelmoraMacWindowDisplaySource::VelmoraMacWindowDisplaySource(Reader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader))
{
}

} // namespace velmora

#include "moc_velmora_mac_window_display_source.cpp"
