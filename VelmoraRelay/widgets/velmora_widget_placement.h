#pragma once

// Places a desktop widget of a surface through the placement the program installs at start
// (installSessionBus: the call to the widget host on the session bus, see VelmoraWidgetCenter).
// Kept apart from the calls on the bus, so that what only places widgets (the surfaces page, and
// with it the widget extension that builds that page's library in) needs no D-Bus.

#include <QString>

#include <functional>

namespace velmora {

class VelmoraWidgetPlacement {
public:
    using Place = std::function<bool(const QString& surface, const QString& size)>;

    // Places a widget of a surface (its raw identifier, "active-agents", ...) at a size ("small",
    // "medium", "large" or "extraLarge"). False when no placement is installed or it failed.
    static bool place(const QString& surface, const QString& size);
    // Replaces the placement (nullptr: none); returns the one before. Callable from any thread.
    static Place setPlace(Place place);
    // Installs VelmoraWidgetCenter::placeWidget on the session bus as the placement.
    static void installSessionBus();
};

} // namespace velmora
