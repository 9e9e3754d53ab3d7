#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QMetaMethod>

namespace velmora::velmora_widget_content_source {

namespace {

VelmoraWidgetContentReader& installed()
{
    static VelmoraWidgetContentReader reader;
    return reader;
}

} // namespace

void install(VelmoraWidgetContentReader reader) { installed() = std::move(reader); }

std::optional<VelmoraContentState> read(QObject* relayModel)
{
    if (!relayModel || !installed())
        return std::nullopt;
    return installed()(relayModel);
}

QMetaObject::Connection connectChanges(QObject* relayModel, QObject* receiver, const char* slot)
{
    if (!relayModel || !receiver)
        return {};
    const int slotIndex = receiver->metaObject()->indexOfMethod(slot);
    if (slotIndex < 0)
        return {};
    const QMetaObject* meta = relayModel->metaObject();
    for (const char* signature : {"displayedStateChanged()", "stateChanged()"}) {
        const int index = meta->indexOfSignal(signature);
        if (index >= 0)
            return QObject::connect(relayModel, meta->method(index), receiver, receiver->metaObject()->method(slotIndex));
    }
    return {};
}

} // namespace velmora::velmora_widget_content_source
