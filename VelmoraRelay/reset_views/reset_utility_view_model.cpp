/*
 * Keeps the state behind the reset cards: each snapshot or refresh setter drops an equal value and
 * otherwise stores it before it signals, so a slot that reads the getter sees the new one.
 */
#include "VelmoraRelay/reset_views/reset_utility_view_model.h"

namespace velmora {

ResetUtilityViewModel::ResetUtilityViewModel(CodexResetSignalSnapshot signal, CodexResetCreditsSnapshot credits,
                                             Functions functions, bool shouldPoll, QObject* parent)
    : QObject(parent), m_storedSignal(std::move(signal)), m_storedCredits(std::move(credits)),
      m_functions(std::move(functions)), m_shouldPoll(shouldPoll), m_refreshID(QUuid::createUuid())
{
}

ResetUtilityViewModel::~ResetUtilityViewModel()
{
    // The cancel function may be empty, and calling an empty std::function throws, so it is tested
    // before the call.
    if (m_creditSubscription && m_creditSubscription->cancel)
        m_creditSubscription->cancel();
    m_creditSubscription.reset();
}

void ResetUtilityViewModel::setStoredSignal(const CodexResetSignalSnapshot& signal)
{
    if (signal == m_storedSignal)
        return;
    m_storedSignal = signal;
    emit storedSignalChanged();
}

void ResetUtilityViewModel::setStoredCredits(const CodexResetCreditsSnapshot& credits)
{
    if (credits == m_storedCredits)
        return;
    m_storedCredits = credits;
    emit storedCreditsChanged();
}

void ResetUtilityViewModel::setRefreshing(bool refreshing)
{
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

void ResetUtilityViewModel::setCreditSubscription(std::optional<CreditSubscription> subscription)
{
    // The old subscription is stopped before the new one takes its place; passing nothing just
    // stops it and leaves none.
    if (m_creditSubscription && m_creditSubscription->cancel)
        m_creditSubscription->cancel();
    m_creditSubscription = std::move(subscription);
}

} // namespace velmora

#include "moc_reset_utility_view_model.cpp"
