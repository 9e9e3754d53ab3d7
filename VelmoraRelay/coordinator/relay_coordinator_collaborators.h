#pragma once

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/relay/codex_speech_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class RelayViewModel;
struct CodexFinalResponse;
struct CodexRuntimeThread;
struct CodexSpeechDocument;
struct VelmoraCompletionReceipts;

// The collaborators of the coordinator whose own objects are built elsewhere. The coordinator
// holds each through the narrow interface below; without one, the step it serves does nothing.

// The relay binding of this computer: the one operation the provider connection needs of it.
class RelayLifecycleControl {
public:
    virtual ~RelayLifecycleControl() = default;
    // Unbinds this computer from its relay and shows `statusMessage`.
    virtual void disconnect(const QString& statusMessage) = 0;
};

// Stand-ins for the coordinator's own reconnection and status publication: scenario tests that
// only look at what was asked install one; without one the coordinator runs its own.
class RelayCoordinatorLoops {
public:
    virtual ~RelayCoordinatorLoops() = default;
    // Schedules a new Codex connection attempt; no delay means the policy's own.
    virtual void scheduleReconnect(RelayViewModel& coordinator, const QString& message,
                                   std::optional<std::chrono::milliseconds> delay) = 0;
    // Cancels a scheduled reconnection.
    virtual void cancelReconnect(RelayViewModel& coordinator) = 0;
    // Builds the content state from the published state and queues it for the other devices.
    virtual void publishState(RelayViewModel& coordinator, bool force) = 0;
    // Drops the queued publications; with `keepingScope` the relay scope and its pacing stay.
    virtual void cancelPublication(RelayViewModel& coordinator, bool keepingScope) = 0;
};

// The shared store of the usage-file providers (Cursor, Antigravity, GLM, OpenCode, CodeBuddy).
class RelayAdditionalUsage {
public:
    virtual ~RelayAdditionalUsage() = default;
    // The raw values of the providers whose polling is on.
    virtual QSet<QString> enabledProviders() const = 0;
    virtual void setEnabled(bool enabled, const QString& provider) = 0;
    // The converted reading when the provider is on and has one; else its empty snapshot stamped
    // now with the store's message.
    virtual CodexUsageSnapshot usageSnapshot(const QString& provider) const = 0;
    // Called on the main thread after each change.
    virtual void setOnChange(std::function<void()> handler) = 0;
};

// The worktree scan roots: the chosen scan directories and the agents' own worktree folders.
class RelayWorktreeScanRoots {
public:
    struct Directory {
        QString id;
        QString path;
        bool hasAccess = false;
        bool operator==(const Directory&) const = default;
    };
    virtual ~RelayWorktreeScanRoots() = default;
    // The saved scan directories, with access started.
    virtual QList<Directory> restoreDirectories() = 0;
    // Resolves the provider worktree folders and the effective scan roots again.
    virtual void resolveProviderHomes(RelayViewModel& coordinator) = 0;
    virtual QList<QUrl> effectiveScanRoots() const = 0;
    // The scan roots changed; `resolvesAgain` false: without resolving them once more.
    virtual void worktreeDirectoriesDidChange(RelayViewModel& coordinator, bool resolvesAgain) = 0;
    // Termination: the watch loop, a running scan (its scanner's process group is killed), the
    // change monitor and a pending refresh end, and scans still under way are ignored when they
    // finish.
    virtual void stopForTermination() { }
};

// The speech upload controller: sends finished replies as encrypted spoken responses to the
// user's other devices and keeps the recipient devices' content keys in sync. Main thread only.
class RelaySpeechUploads {
public:
    virtual ~RelaySpeechUploads() = default;
    // Drops all work and binds to the scope the relay grants for the connection, loading that
    // scope's consent and content key.
    virtual QCoro::Task<void> configure(QString endpoint, QString credential) = 0;
    // Consent, content key and a current relay access are all present.
    virtual bool isUploadReady() const = 0;
    // Turns uploads on or off for the bound scope; `enabledAfter` in whole Unix seconds. Whether
    // it took effect.
    virtual QCoro::Task<bool> setUploadsEnabled(bool enabled, qint64 enabledAfter) = 0;
    // Queues the spoken response of a thread's final reply when it qualifies.
    virtual void enqueueReply(const QString& threadID, const QString& title, const CodexFinalResponse& response) = 0;
    // A recipient list the relay streamed; a changed one is synced at once when ready.
    virtual QCoro::Task<void> applyStreamedRecipients(QList<CodexSpeechRecipient> recipients) = 0;
    // Runs the recipient key sync when ready; never fails.
    virtual QCoro::Task<void> resumePendingUploads() = 0;
    // Ends the work in flight and empties the queue.
    virtual void cancelPendingWork() = 0;
    // The document read aloud for a thread's final reply, which the thread carries as its latest
    // final response; null when none can be made from it.
    virtual std::shared_ptr<const CodexSpeechDocument> speechDocument(const CodexRuntimeThread& thread) const = 0;
};

// The completion acknowledgements synced from the user's other devices.
class RelayCompletionReceipts {
public:
    virtual ~RelayCompletionReceipts() = default;
    // The latest receipts the sync delivered; null before any arrived. Main thread only.
    virtual const VelmoraCompletionReceipts* receiptSnapshot() const = 0;
};

} // namespace velmora
