/*
 * Serves a published state in one of two modes fixed by the constructor: its own, refilled from a
 * reader, or one a callback returns on each call.
 */
#include "VelmoraRelay/app/destinations/velmora_mac_window_display_source.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

namespace velmora {

VelmoraMacWindowDisplaySource::VelmoraMacWindowDisplaySource(Reader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader)), m_published(new VelmoraPublishedState(this))
{
    // A change before the first read is skipped, since publishedState will call the reader then
    // anyway.
    connect(this, &VelmoraMacWindowDisplaySource::stateChanged, this, [this] {
        if (m_hasRead)
            m_published->setDisplayedState(m_reader());
    });
}

VelmoraMacWindowDisplaySource::VelmoraMacWindowDisplaySource(OverPageState, PageState pageState, QObject* parent)
    : QObject(parent), m_pageState(std::move(pageState))
{
}

VelmoraPublishedState* VelmoraMacWindowDisplaySource::publishedState()
{
    if (m_pageState)
        return m_pageState();
    if (!m_hasRead) {
        m_hasRead = true;
        m_published->setDisplayedState(m_reader());
    }
    return m_published;
}

} // namespace velmora

#include "moc_velmora_mac_window_display_source.cpp"
