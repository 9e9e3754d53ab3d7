// Placeholder for the remote-sync listener of the delivery loops (their own part of the
// coordinator): until it lands, the remote sync runs no cloud document listener.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/platform/cancellation.h"

#include <QCoroTask>

namespace velmora {

QCoro::Task<void> RelayViewModel::listenToSyncDocuments(QList<VelmoraSyncDocument>, VelmoraRelayAuthority::Access,
                                                        BridgePublisher, std::shared_ptr<Cancellation>)
{
    co_return;
}

} // namespace velmora
