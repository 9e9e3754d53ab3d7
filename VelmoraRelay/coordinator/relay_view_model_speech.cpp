// The coordinator's side of spoken responses: binding the speech upload controller to the relay
// connection, the consent change, the poll loop's recipient key sync and the cancellations.
#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/main_thread.h"

#include <QCoroTask>
#include <QThreadPool>

#include <coroutine>

namespace velmora {

namespace {

constexpr qint64 kSpeechRecipientSyncSeconds = 15;

QCoro::Task<void> configureThenContinue(QPointer<RelayViewModel> self, RelaySpeechUploads* uploads, QString bridgeURL,
                                        QString credential, std::function<void(RelayViewModel&)> bound)
{
    co_await uploads->configure(bridgeURL, credential);
    // A newer connection rebinds the controller itself.
    if (!self || self->authorizedConnection() != RelayConnection{bridgeURL, credential})
        co_return;
    bound(*self);
}

// Null: nothing to resume, done at once.
QCoro::Task<void> resume(RelaySpeechUploads* uploads)
{
    if (!uploads)
        co_return;
    co_await uploads->resumePendingUploads();
}

} // namespace

void RelayViewModel::configureSpeechUploads(const QString& bridgeURL, const QString& credential)
{
    m_lastSpeechRecipientSyncAt.reset();
    if (!m_speechUploads)
        return;
    configureThenContinue(QPointer<RelayViewModel>(this), m_speechUploads, bridgeURL, credential, [](RelayViewModel& self) {
        self.assign(self.m_speechUploadsEnabled, self.m_speechUploads->isUploadReady());
        if (!self.m_speechUploadsEnabled) {
            self.setSpeechUploadsEnabled(true);
        } else {
            self.wakeQuietPolling();
            resume(self.m_speechUploads);
        }
    });
}

namespace {

QCoro::Task<void> changeConsent(QPointer<RelayViewModel> self, RelaySpeechUploads* uploads, bool enabled,
                                qint64 enabledAfter, std::function<void(RelayViewModel&)> done)
{
    co_await uploads->setUploadsEnabled(enabled, enabledAfter);
    if (self)
        done(*self);
}

} // namespace

void RelayViewModel::setSpeechUploadsEnabled(bool enabled)
{
    if (m_isUpdatingSpeechConsent || !m_speechUploads)
        return;
    assign(m_isUpdatingSpeechConsent, true);
    changeConsent(QPointer<RelayViewModel>(this), m_speechUploads, enabled, nowEpochSeconds(), [](RelayViewModel& self) {
        self.assign(self.m_speechUploadsEnabled, self.m_speechUploads->isUploadReady());
        self.assign(self.m_isUpdatingSpeechConsent, false);
        // The threads are read again so that their finished replies are spoken from now on.
        if (self.m_speechUploadsEnabled) {
            self.wakeQuietPolling();
            self.requestCodexThreadRefresh();
        }
    });
}

QCoro::Task<void> RelayViewModel::syncSpeechRecipientsIfDue()
{
    if (!m_speechUploads || !m_speechUploadsEnabled)
        return resume(nullptr);
    const QDateTime current = now();
    if (m_lastSpeechRecipientSyncAt && m_lastSpeechRecipientSyncAt->secsTo(current) < kSpeechRecipientSyncSeconds)
        return resume(nullptr);
    m_lastSpeechRecipientSyncAt = current;
    return resume(m_speechUploads);
}

void RelayViewModel::cancelSpeechUploads()
{
    if (m_speechUploads)
        m_speechUploads->cancelPendingWork();
    assign(m_speechUploadsEnabled, false);
    assign(m_isUpdatingSpeechConsent, false);
    m_lastSpeechRecipientSyncAt.reset();
}

namespace {

// Reads one thread's final response from its whole rollout log on a pool thread, apart from the
// session-state queue, and resumes the awaiting coroutine on the main thread.
struct WholeRolloutFinalResponse {
    CodexSessionStateReader reader;
    QString threadID;
    std::optional<CodexFinalResponse> response;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QThreadPool::globalInstance()->start([this, handle] {
            const QHash<QString, CodexFinalResponse> found = reader.finalResponses(QStringList{threadID}, 0, true);
            if (const auto it = found.constFind(threadID); it != found.cend())
                response = *it;
            runOnMainThread([handle] { handle.resume(); });
        });
    }
    std::optional<CodexFinalResponse> await_resume() { return std::move(response); }
};

} // namespace

QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> RelayViewModel::speechDocument(CodexTaskSnapshot task)
{
    if (task.provider != AgentProvider::codex || !m_speechUploads)
        co_return std::shared_ptr<const CodexSpeechDocument>();
    std::optional<CodexFinalResponse> response;
    const auto cached = m_speechFinalResponseCache.constFind(task.id);
    if (cached != m_speechFinalResponseCache.cend() && cached->updatedAtEpochSeconds == task.updatedAtEpochSeconds
        && cached->response) {
        response = cached->response;
    } else {
        // What is read here stays out of the cache: the thread intake alone fills it.
        QPointer<RelayViewModel> self(this);
        WholeRolloutFinalResponse read{m_sessionStateReader, task.id, std::nullopt};
        response = co_await read;
        if (!self || !m_speechUploads)
            co_return std::shared_ptr<const CodexSpeechDocument>();
    }
    if (!response)
        co_return std::shared_ptr<const CodexSpeechDocument>();
    CodexRuntimeThread thread;
    thread.id = task.id;
    thread.title = task.title;
    thread.updatedAtEpochSeconds = task.updatedAtEpochSeconds;
    thread.workingDirectory = task.workingDirectory;
    thread.statusType = QStringLiteral("notLoaded");
    thread.latestFinalResponse = response;
    co_return m_speechUploads->speechDocument(thread);
}

} // namespace velmora
