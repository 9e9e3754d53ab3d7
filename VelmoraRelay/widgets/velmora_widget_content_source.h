#pragma once

// How a widget surface reads the object it is handed as `relayModel`: the content state that
// object displays, or none for an object that is no source of one. The widget surfaces do not
// depend on the coordinator; the application installs the reader, and the surfaces read again
// whenever the object announces a new state (a `displayedStateChanged()` or `stateChanged()`
// signal). Without a reader, or for none, a surface draws the state set on it from C++.

#include "VelmoraRelay/model/velmora_content_state.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

namespace velmora {

using VelmoraWidgetContentReader = std::function<std::optional<VelmoraContentState>(QObject* relayModel)>;

namespace velmora_widget_content_source {

void install(VelmoraWidgetContentReader reader);
std::optional<VelmoraContentState> read(QObject* relayModel);
// Whether the object is a source of a content state: a reader is installed and the object
// announces its states. A source whose read gives none has no state to draw yet.
bool isSource(QObject* relayModel);
// Calls the receiver's slot (a normalized signature without arguments, "readRelayModel()")
// whenever the object announces a new state; an empty connection for an object without such a
// signal or a receiver without that slot.
QMetaObject::Connection connectChanges(QObject* relayModel, QObject* receiver, const char* slot);

} // namespace velmora_widget_content_source

} // namespace velmora
