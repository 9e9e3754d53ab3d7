/*
 * Holds one installed set of reader functions and forwards the views' calls to it. Each forwarder
 * checks its own function and arguments first, so a source may leave some functions empty.
 */
#include "VelmoraRelay/widgets/velmora_widget_state_source.h"

namespace velmora::velmora_widget_state_source {

namespace {

// Installed and read on the main thread only.
VelmoraWidgetStateSource& installed()
{
    static VelmoraWidgetStateSource source;
    return source;
}

} // namespace

void install(VelmoraWidgetStateSource source) { installed() = std::move(source); }

std::optional<VelmoraContentState> state(QObject* relayModel)
{
    if (!relayModel || !installed().state)
        return std::nullopt;
    return installed().state(relayModel);
}

std::optional<VelmoraResetWidgetData> resetData(QObject* relayModel)
{
    if (!relayModel || !installed().resetData)
        return std::nullopt;
    return installed().resetData(relayModel);
}

QList<QMetaObject::Connection> subscribe(QObject* relayModel, QObject* context, std::function<void()> notify)
{
    // The empty list leaves the caller with nothing to disconnect; a null context would give the
    // notifications no thread to run on.
    if (!relayModel || !context || !installed().subscribe)
        return {};
    return installed().subscribe(relayModel, context, std::move(notify));
}

} // namespace velmora::velmora_widget_state_source
