// Placeholders for the delivery loops, which are their own part of the coordinator: the
// publication task that drains the queue, the device-update delivery and the remote-sync
// listener. Until they land, queued publications wait in the queue.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/platform/cancellation.h"

#include <QCoroTask>

namespace velmora {

void RelayViewModel::startPublicationTask() { }

void RelayViewModel::deliverDeviceUpdates(const VelmoraSyncWork&, const BridgePublisher&, std::int64_t,
                                          const std::optional<QDateTime>&)
{
}

QCoro::Task<void> RelayViewModel::listenToSyncDocuments(QList<VelmoraSyncDocument>, VelmoraRelayAuthority::Access,
                                                        BridgePublisher, std::shared_ptr<Cancellation>)
{
    co_return;
}

} // namespace velmora
