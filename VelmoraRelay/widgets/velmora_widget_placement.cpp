/*
 * Keeps one process-wide placement function behind a mutex. place() copies it under the lock and
 * calls the copy after unlocking, so a placement may itself call setPlace without deadlocking.
 */
#include "VelmoraRelay/widgets/velmora_widget_placement.h"

#include <mutex>

namespace velmora {

namespace {

struct PlacementSlot {
    std::mutex mutex;
    VelmoraWidgetPlacement::Place place;
};

PlacementSlot& placementSlot()
{
    static PlacementSlot instance;
    return instance;
}

} // namespace

bool VelmoraWidgetPlacement::place(const QString& surface, const QString& size)
{
    Place place;
    {
        std::lock_guard lock(placementSlot().mutex);
        place = placementSlot().place;
    }
    // Tested first because calling an empty std::function throws.
    return place && place(surface, size);
}

VelmoraWidgetPlacement::Place VelmoraWidgetPlacement::setPlace(Place place)
{
    std::lock_guard lock(placementSlot().mutex);
    Place before = std::move(placementSlot().place);
    placementSlot().place = std::move(place);
    return before;
}

} // namespace velmora
