#pragma once

// How a widget surface reads the published state it is handed: the content state it displays,
// or none before one was built. A surface reads again whenever that state changes in content
// (`displayedStateChanged`). Without a published state, a surface draws the state set on it from
// C++.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"

#include <QMetaObject>
#include <QObject>

#include <optional>

namespace velmora::velmora_widget_content_source {

std::optional<VelmoraContentState> read(const VelmoraPublishedState* state);
// Whether a published state is given: a surface then draws what it reads, none included.
inline bool isSource(const VelmoraPublishedState* state) { return state != nullptr; }
// Calls the receiver's slot whenever the displayed state changes; an empty connection for none.
template <class Receiver>
QMetaObject::Connection connectChanges(VelmoraPublishedState* state, Receiver* receiver, void (Receiver::*slot)())
{
    if (!state || !receiver)
        return {};
    return QObject::connect(state, &VelmoraPublishedState::displayedStateChanged, receiver, slot);
}

} // namespace velmora::velmora_widget_content_source
