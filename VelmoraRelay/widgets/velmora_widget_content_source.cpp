#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QMetaMethod>

namespace velmora::velmora_widget_content_source {

namespace {

VelmoraWidgetContentReader& installed()
{
    static VelmoraWidgetContentReader reader;
    return reader;
}

constexpr const char* kChangeSignals[] = {"displayedStateChanged()", "stateChanged()"};

int changeSignalIndex(const QMetaObject* meta)
{
    for (const char* signature : kChangeSignals) {
        if (const int index = meta->indexOfSignal(signature); index >= 0)
            return index;
    }
    return -1;
}

} // namespace

void install(VelmoraWidgetContentReader reader) { installed() = std::move(reader); }

std::optional<VelmoraContentState> read(QObject* relayModel)
{
    if (!relayModel || !installed())
        return std::nullopt;
    return installed()(relayModel);
}

bool isSource(QObject* relayModel)
{
    return relayModel && installed() && changeSignalIndex(relayModel->metaObject()) >= 0;
}

QMetaObject::Connection connectChanges(QObject* relayModel, QObject* receiver, const char* slot)
{
    if (!relayModel || !receiver)
        return {};
    const int slotIndex = receiver->metaObject()->indexOfMethod(slot);
    if (slotIndex < 0)
        return {};
    const QMetaObject* meta = relayModel->metaObject();
    const int index = changeSignalIndex(meta);
    if (index < 0)
        return {};
    return QObject::connect(relayModel, meta->method(index), receiver, receiver->metaObject()->method(slotIndex));
}

} // namespace velmora::velmora_widget_content_source
