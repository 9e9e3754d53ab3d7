// The user's marks on tasks: acknowledging a completion (sent to the bridge, rolled back when it
// cannot be), marking a board task done (kept per relay scope), and the tracked thread source.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/relay/bridge_error.h"

#include <QCoroTask>

#include <boost/json.hpp>

namespace velmora {

namespace {

// Runs detached from the call that starts it, so everything it needs after the wait comes by
// value: the id, the publisher and the mark to restore. The QPointer turns null if the view model
// is destroyed while the request is under way.
QCoro::Task<void> sendAcknowledgement(QPointer<RelayViewModel> self, BridgePublisher publisher, QString taskID,
                                      std::int64_t completedAt, std::optional<std::int64_t> previous)
{
    // Copied before the wait, so the check afterwards asks about the access the request went out
    // under. The dereference relies on currentBridgePublisher, which returns only publishers that
    // have an authorization.
    const VelmoraRelayAuthority::Access access = *publisher.authorization();
    const BridgePublisher::Result<void> sent = co_await publisher.acknowledgeCompletion(taskID, completedAt);
    // An answer for an access that changed meanwhile changes nothing.
    if (!self || self->isTerminating() || !access.isCurrent())
        co_return;
    if (sent) {
        self->startRemoteSync();
        self->publishState(false);
        co_return;
    }
    self->acknowledgementFailed(taskID, previous, localizedDescription(sent.error()));
}

QCoro::Task<void> sendSource(QPointer<RelayViewModel> self, BridgePublisher publisher, CodexThreadSource source)
{
    const VelmoraRelayAuthority::Access access = *publisher.authorization();
    const BridgePublisher::Result<void> sent = co_await publisher.setThreadSource(source);
    if (!self || self->isTerminating() || !access.isCurrent())
        co_return;
    if (sent)
        self->startRemoteSync();
    else
        self->threadSourceFailed(localizedDescription(sent.error()));
}

} // namespace

// Marks the completion locally first so the display changes at once, then sends it. Without a
// publisher the mark is undone here; if the bridge refuses, acknowledgementFailed undoes it.
void RelayViewModel::acknowledgeCompletion(const CodexTaskSnapshot& task)
{
    if (task.phase != CodexTaskPhase::complete || task.isStatusUnknown(nowEpochSeconds()))
        return;
    // The task may be an element of the published task list or board, which the refresh below
    // replaces: what is needed of it is kept first.
    const QString id = task.id;
    const std::int64_t completedAt = task.updatedAtEpochSeconds;
    // Empty means the task had no mark before. If the map holds 100 and the task was updated at
    // 250, the mark becomes 250 and a failure puts 100 back; with no earlier entry, a failure
    // removes the mark.
    std::optional<std::int64_t> previous;
    if (const auto found = m_acknowledgedCompletions.constFind(id); found != m_acknowledgedCompletions.cend())
        previous = *found;
    m_acknowledgedCompletions.insert(id, completedAt);
    refreshPublishedState();

    const std::optional<BridgePublisher> publisher = currentBridgePublisher();
    if (!publisher) {
        rollBackAcknowledgement(id, previous);
        return;
    }
    sendAcknowledgement(QPointer<RelayViewModel>(this), *publisher, id, completedAt, previous);
}

void RelayViewModel::rollBackAcknowledgement(const QString& taskID, std::optional<std::int64_t> previous)
{
    if (previous)
        m_acknowledgedCompletions.insert(taskID, *previous);
    else
        m_acknowledgedCompletions.remove(taskID);
    refreshPublishedState();
}

void RelayViewModel::acknowledgementFailed(const QString& taskID, std::optional<std::int64_t> previous,
                                           const QString& description)
{
    rollBackAcknowledgement(taskID, previous);
    assign(m_bridgeMessage, localizedFormat(u"Couldn’t mark the Kanban card reviewed: %@", {description}));
}

// Keeps the update time the task had when it was marked, not a plain flag. Requests that do not
// fit the task's current state return before anything is stored.
void RelayViewModel::setTaskDone(const VelmoraBoardTask& task, bool done)
{
    if (done) {
        if (!task.canMarkDoneAt(nowEpochSeconds()))
            return;
        m_boardDoneRevisions.insert(task.id(), task.task.updatedAtEpochSeconds);
    } else {
        if (!task.isDone)
            return;
        m_boardDoneRevisions.remove(task.id());
    }
    // The whole map is written anew on each change, so a mark removed above also disappears from
    // the stored defaults.
    boost::json::object stored;
    for (auto it = m_boardDoneRevisions.cbegin(); it != m_boardDoneRevisions.cend(); ++it)
        stored[it.key().toStdString()] = it.value();
    (void)m_defaults->set(doneRevisionsKey(), boost::json::value(std::move(stored)));
    refreshPublishedState();
}

// Drops the tasks and tracker state gathered under the old source before refreshing, so they do
// not mix with threads of the new one.
void RelayViewModel::adoptThreadSource(CodexThreadSource source)
{
    assign(m_threadSource, source);
    (void)m_defaults->set(QStringLiteral("threadSource"), rawValue(source));
    m_tracker = ThreadStatusTracker();
    m_codexTasks.clear();
    refreshPublishedState();
    m_lastAttemptedPhaseSignature.reset();
    m_lastAttemptedUsage.reset();
    m_lastAttemptedUsageByProvider.reset();
    // publishState skips unchanged content only while an attempt time is set. Clearing it lets the
    // next publication through even if the content is the same.
    m_lastPublishAttemptAt.reset();
}

// Choosing the current source again skips the local reset but still sends it, which allows a retry
// after a failed sync.
void RelayViewModel::sendThreadSource(CodexThreadSource source)
{
    if (source != m_threadSource) {
        adoptThreadSource(source);
        requestCodexThreadRefresh();
    }
    if (!m_isConnected)
        return;
    const std::optional<BridgePublisher> publisher = currentBridgePublisher();
    if (!publisher)
        return;
    sendSource(QPointer<RelayViewModel>(this), *publisher, source);
}

// Only reports the failure: the locally adopted source stays in force, unlike a failed
// acknowledgement, which is rolled back.
void RelayViewModel::threadSourceFailed(const QString& description)
{
    assign(m_bridgeMessage, localizedFormat(u"Couldn’t sync tracked chats: %@", {description}));
}

} // namespace velmora
