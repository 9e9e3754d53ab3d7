/*
 * Passes the publisher's asynchronous recovery calls to the wrapped recovery, which must outlive
 * this adapter because it is held by reference.
 */
#include "VelmoraRelay/relay/bridge_publication_services.h"

#include <QCoroTask>

namespace velmora {

QCoro::Task<Expected<BridgePublicationRecovery::Session, BridgeFailure>> VelmoraBridgePublicationRecovery::session(
    Access access, Bootstrap bootstrap)
{
    // No `co_await` here: the recovery's own task is returned, so no second coroutine wraps it.
    // The arguments were taken by value and are moved on.
    return m_recovery.session(std::move(access), std::move(bootstrap));
}

QCoro::Task<Expected<bool, BridgeFailure>> VelmoraBridgePublicationRecovery::accept(Receipt receipt, Access access)
{
    return m_recovery.accept(std::move(receipt), std::move(access));
}

QCoro::Task<Expected<void, BridgeFailure>> VelmoraBridgePublicationRecovery::attach(Access access, WorkHandler onWork,
                                                                                     ExhaustedHandler onExhausted)
{
    return m_recovery.attach(std::move(access), std::move(onWork), std::move(onExhausted));
}

QCoro::Task<Expected<void, BridgeFailure>> VelmoraBridgePublicationRecovery::reconcile(Access access, Bootstrap bootstrap,
                                                                                        Reconcile reconcile)
{
    // The result, failures included, reaches the caller unchanged.
    return m_recovery.reconcile(std::move(access), std::move(bootstrap), std::move(reconcile));
}

} // namespace velmora
