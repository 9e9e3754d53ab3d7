#pragma once

// The state holder of the reset utility: the reset signal and reset credits its cards show, whether
// a refresh is under way, the functions that load both snapshots and the relay scope the state is
// bound to. Published fields announce every change; releasing the model stops a running credit
// subscription before anything else goes.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace velmora {

class ResetUtilityViewModel : public QObject {
    Q_OBJECT

public:
    // Asynchronous loads that may fail; callable from any thread.
    using SignalLoader = std::function<QCoro::Task<Expected<CodexResetSignalSnapshot>>()>;
    using CreditsLoader = std::function<QCoro::Task<Expected<CodexResetCreditsSnapshot>>()>;

    // A running credit subscription: cancelling it stops it; it yields nothing and cannot fail.
    struct CreditSubscription {
        std::function<void()> cancel;
    };

    struct Functions {
        SignalLoader loadSignal;
        CreditsLoader loadCredits;
        // Whether the model is still the current one.
        std::function<bool()> isCurrent;
        // Receives both snapshots for caching.
        std::function<void(const CodexResetSignalSnapshot&, const CodexResetCreditsSnapshot&)> cache;
        std::function<void()> reloadTimelines;
    };

    ResetUtilityViewModel(CodexResetSignalSnapshot signal, CodexResetCreditsSnapshot credits, Functions functions,
                          bool shouldPoll, QObject* parent = nullptr);
    // Cancels a running credit subscription first, then releases the fields.
    ~ResetUtilityViewModel() override;

    const CodexResetSignalSnapshot& storedSignal() const { return m_storedSignal; }
    void setStoredSignal(const CodexResetSignalSnapshot& signal);
    const CodexResetCreditsSnapshot& storedCredits() const { return m_storedCredits; }
    void setStoredCredits(const CodexResetCreditsSnapshot& credits);
    bool refreshing() const { return m_refreshing; }
    void setRefreshing(bool refreshing);

    const Functions& functions() const { return m_functions; }
    void setFunctions(Functions functions) { m_functions = std::move(functions); }
    bool shouldPoll() const { return m_shouldPoll; }

    const QUuid& refreshID() const { return m_refreshID; }
    void setRefreshID(const QUuid& id) { m_refreshID = id; }
    const std::optional<VelmoraRelayScope>& boundScope() const { return m_boundScope; }
    void setBoundScope(const std::optional<VelmoraRelayScope>& scope) { m_boundScope = scope; }

    const std::optional<CreditSubscription>& creditSubscription() const { return m_creditSubscription; }
    // Replaces the subscription; one that was running is cancelled.
    void setCreditSubscription(std::optional<CreditSubscription> subscription);
    bool subscribedCreditsReady() const { return m_subscribedCreditsReady; }
    void setSubscribedCreditsReady(bool ready) { m_subscribedCreditsReady = ready; }

signals:
    void storedSignalChanged();
    void storedCreditsChanged();
    void refreshingChanged();

private:
    CodexResetSignalSnapshot m_storedSignal;
    CodexResetCreditsSnapshot m_storedCredits;
    bool m_refreshing = false;
    Functions m_functions;
    const bool m_shouldPoll;
    QUuid m_refreshID;
    std::optional<VelmoraRelayScope> m_boundScope;
    std::optional<CreditSubscription> m_creditSubscription;
    bool m_subscribedCreditsReady = false;
};

} // namespace velmora
