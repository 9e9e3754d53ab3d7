#pragma once

// How the widget views read the object their host hands them as `relayModel`: the content state
// it displays, the reset data stored for its relay scope, and the announcement of a new state.
// The application installs the reading of its coordinator at start-up; the widget library itself
// knows no coordinator, so in the widget extension (and before anything is installed) every read
// gives none and the views draw what they are given directly.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widgets/velmora_reset_widget_presentation.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

namespace velmora {

struct VelmoraWidgetStateSource {
    std::function<std::optional<VelmoraContentState>(QObject* relayModel)> state;
    std::function<std::optional<VelmoraResetWidgetData>(QObject* relayModel)> resetData;
    // Calls `notify` on `context`'s thread whenever `relayModel` has a new state or new reset data;
    // the connections end with either object, or when the view lets them go.
    std::function<QList<QMetaObject::Connection>(QObject* relayModel, QObject* context, std::function<void()> notify)>
        subscribe;
};

namespace velmora_widget_state_source {

// Replaces the installed source (an empty source uninstalls it).
void install(VelmoraWidgetStateSource source);
std::optional<VelmoraContentState> state(QObject* relayModel);
std::optional<VelmoraResetWidgetData> resetData(QObject* relayModel);
QList<QMetaObject::Connection> subscribe(QObject* relayModel, QObject* context, std::function<void()> notify);

} // namespace velmora_widget_state_source

} // namespace velmora
