#pragma once

// A store over real defaults, real bookmarks and real folders in a temporary home, with a
// recording stand-in for the configuration writer (the installers have tests of their own) and a
// driven clock.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace velmora::testing {

struct WriteCall {
    QString path;
    AgentActivityIntegration integration;
    std::optional<QString> token;
    // The installation whose hooks were written (or removed).
    QString installationId;
};

// Answers folder panels from a script: each panel takes the next answer (a path, or none for
// cancel), queued so that it ends after present() returned, as a real dialog does.
class ScriptedPanels final : public FolderPanelPresenter {
public:
    std::shared_ptr<FolderPanel> present(const FolderPanelOptions& options,
                                         std::function<void(const QStringList&)> finished) override
    {
        shown.append(options);
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (holdOpen) {
            held = std::move(finished);
        } else {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [finished = std::move(finished), answer] { finished(answer ? QStringList{*answer} : QStringList{}); },
                Qt::QueuedConnection);
        }
        struct Panel final : FolderPanel {
            void bringToFront() override { }
        };
        return std::make_shared<Panel>();
    }

    QList<FolderPanelOptions> shown;
    std::deque<std::optional<QString>> answers;
    bool holdOpen = false;
    std::function<void(const QStringList&)> held;
};

class StoreHarness {
public:
    StoreHarness() : scheduler(clock)
    {
        panels = std::make_shared<ScriptedPanels>();
        FolderPanelSlot::shared().setPresenter(panels);
        defaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
    }
    ~StoreHarness()
    {
        store.reset();
        FolderPanelSlot::shared().setPresenter(nullptr);
    }

    AgentActivityStore::Dependencies dependencies()
    {
        AgentActivityStore::Dependencies d;
        d.writeConfiguration = [this](const QString& path, const AgentActivityInstallation& installation,
                                      const std::optional<RedactedString>& token) -> AgentActivityStore::Result<void> {
            writes.append({path, installation.integration, token ? std::optional(token->reveal()) : std::nullopt,
                           installation.id});
            if (!failingWrites.empty()) {
                const AgentConfigurationError error = failingWrites.front();
                failingWrites.pop_front();
                return unexpected(error);
            }
            return {};
        };
        d.syncCredential = [this](AgentActivityIntegration integration,
                                  const AgentActivityStore::CredentialSync& sync) -> AgentActivityStore::Result<void> {
            credentials[integration] = sync.active ? std::optional(sync.active->second.reveal()) : std::nullopt;
            sharedKept[integration] = sync.keepsShared;
            for (const QString& id : sync.removed)
                removedCredentials[integration].insert(id);
            return {};
        };
        d.resolveBookmark = [](const QByteArray& data) -> Expected<QString> {
            auto resolved = velmora::resolveBookmark(data);
            if (!resolved)
                return unexpected(resolved.error());
            return resolved->path;
        };
        d.makeBookmark = [](const QString& path) { return createBookmark(path); };
        d.persistDefaults = [this](DefaultsStore&) {
            if (persistFailuresAfter && (*persistFailuresAfter)-- <= 0) {
                persistFailuresAfter.reset();
                return false;
            }
            return true;
        };
        d.homeDirectory = [this] { return home.path(); };
        d.listenerPort = listenerPort;
        if (adjust)
            adjust(d);
        return d;
    }

    AgentActivityStore& make(bool startsListener = false)
    {
        store.reset();
        store = std::make_unique<AgentActivityStore>(defaults, startsListener, dependencies(), clock, scheduler);
        store->setOnChange([this] { ++changes; });
        return *store;
    }

    // A folder below the home folder, made on demand.
    QString folder(const QString& relative)
    {
        const QString path = home.filePath(relative);
        QDir().mkpath(path);
        return path;
    }

    AgentActivityEvent event(AgentActivityIntegration integration, const QString& session, std::int64_t receivedAt,
                             CodexTaskPhase phase = CodexTaskPhase::thinking,
                             std::optional<QString> workingDirectory = QStringLiteral("/work/app"))
    {
        AgentActivityEvent e;
        e.integration = integration;
        e.sessionKey = session;
        e.projectName = workingDirectory ? workingDirectory->section(u'/', -1) : QStringLiteral("session");
        e.workingDirectory = std::move(workingDirectory);
        e.phase = phase;
        e.receivedAt = receivedAt;
        return e;
    }

    // Delivers an event the way the listener does: with the tool's current token and generation,
    // in a turn of its own that ends with the event published.
    void deliver(const AgentActivityEvent& e)
    {
        store->accept(e, store->token(e.integration).value_or(RedactedString()), store->acceptanceGeneration());
        settle();
    }

    // Ends the turn: the publication of the events accepted in it runs, after the publication
    // interval when the last one was too recent.
    void settle()
    {
        scheduler.runDue();
        if (store->hasPendingPublication())
            clock.advance(AgentActivityStore::kPublicationInterval);
    }

    std::int64_t now() const { return clock.nowEpochSeconds(); }

    TempHome home;
    ManualClock clock;
    ManualScheduler scheduler;
    std::shared_ptr<ScriptedPanels> panels;
    std::shared_ptr<DefaultsStore> defaults;
    QList<WriteCall> writes;
    // The token each tool's credential file in use holds after the last synchronisation.
    QHash<AgentActivityIntegration, std::optional<QString>> credentials;
    // The installations whose credential files a synchronisation deleted.
    QHash<AgentActivityIntegration, QSet<QString>> removedCredentials;
    // Whether the last synchronisation kept each tool's shared credential file.
    QHash<AgentActivityIntegration, bool> sharedKept;
    // The next writes fail with these errors, in order.
    std::deque<AgentConfigurationError> failingWrites;
    // Flushes that succeed before the next one fails (none: every flush succeeds).
    std::optional<int> persistFailuresAfter;
    quint16 listenerPort = 0;
    // Changes the dependencies of the next store.
    std::function<void(AgentActivityStore::Dependencies&)> adjust;
    int changes = 0;
    std::unique_ptr<AgentActivityStore> store;
};

} // namespace velmora::testing
