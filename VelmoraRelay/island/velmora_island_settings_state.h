#pragma once

// The state of the island settings page: the preferences its controls show and edit, which
// sections are being saved, whether the page may be edited yet, whether an edit is stored only on
// this computer, and the page's status text.
//
// Relay mode: while the page is shown a load task asks the bridge for the relay scope's record,
// sleeping 5 s after each load (or longer when the bridge asked for a longer wait), and restarts
// when the scope changes. Every edit is stored as the scope's draft and sent by one save task at
// a time; edits made while a request is under way go out as the newest record once it is answered.
// Local mode: the page edits a copy of the content state's record and reports every edit at once.
//
// Everything runs on the main thread; only the requests wait elsewhere. Two guards drop answers
// that come too late: the edit revision, renewed by every edit and compared with the one noted when
// the request went out, and the relay scope of the request, compared with the current one.

#include "VelmoraRelay/island/velmora_island_preference_drafts.h"
#include "VelmoraRelay/island/velmora_island_preferences_transport.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class Sleeper;

class VelmoraIslandSettingsState : public QObject {
    Q_OBJECT
public:
    enum class SaveSection {
        // The Dynamic Island switch, the two side pickers and the expanded widget picker.
        island,
        // The Live Activity switch and the Lock Screen widget picker.
        liveActivity,
    };

    using Sync = std::function<QCoro::Task<VelmoraIslandPreferencesTransport::Result>(
        std::optional<VelmoraIslandPreferences> preferences, VelmoraRelayScope scope)>;
    using ScopeSource = std::function<std::optional<VelmoraRelayScope>()>;

    struct Options {
        bool usesLocalPreferences = false;
        // Local mode's starting copy (the content state's record); `standard` when absent.
        std::optional<VelmoraIslandPreferences> localPreferences;
        // The bridge request; the island preferences transport on the shared authority by default.
        Sync sync;
        // The relay scope while it holds a valid device proof; the shared authority's by default.
        ScopeSource currentScope;
        // The user's standard defaults domain by default.
        std::shared_ptr<DefaultsStore> draftDefaults;
        // Where the load task sleeps; the system scheduler by default.
        Sleeper* sleeper = nullptr;
        // Told of saved (relay mode) or edited (local mode) preferences.
        std::function<void(const VelmoraIslandPreferences&)> didSave;
        // Says that an edit is stored only here; the standard text by default.
        QString pendingMessage;
    };

    static constexpr std::chrono::seconds loadInterval{5};

    explicit VelmoraIslandSettingsState(Options options, QObject* parent = nullptr);
    ~VelmoraIslandSettingsState() override;

    bool usesLocalPreferences() const { return m_options.usesLocalPreferences; }
    const VelmoraIslandPreferences& preferences() const { return m_preferences; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool hasPendingSave() const { return m_hasPendingSave; }
    bool isSaving() const { return !m_savingSections.isEmpty(); }
    bool isSaving(SaveSection section) const { return m_savingSections.contains(section); }
    const QUuid& editRevision() const { return m_editRevision; }
    const QString& message() const { return m_message; }
    const QString& pendingMessage() const { return m_options.pendingMessage; }
    // Read afresh at every use: absent in local mode or without a scope that holds a valid proof.
    std::optional<VelmoraRelayScope> currentRelayScope() const;
    // "demo" in local mode, "local" without a relay scope, else the scope's storage identifier.
    QString duoStorageSuffix() const;

    // The page became visible (starts the load task) or went away (ends it).
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // The account or the relay authority announced a change: the load task starts again when the
    // relay scope is no longer the one it loads for.
    void relayScopeMayHaveChanged();
    // The only way an edit enters the state: the whole edited record and the section of the
    // control that made it.
    void applyEdit(const VelmoraIslandPreferences& preferences, SaveSection section);

    // The standard text that says an edit is stored only here.
    static QString standardPendingMessage();

signals:
    void changed();

private:
    static QCoro::Task<void> loadTask(QPointer<VelmoraIslandSettingsState> self, quint64 generation);
    static QCoro::Task<std::optional<std::chrono::seconds>> refreshRemotePreferences(
        QPointer<VelmoraIslandSettingsState> self, VelmoraRelayScope scope, quint64 generation);
    static QCoro::Task<void> saveRemotePreferences(QPointer<VelmoraIslandSettingsState> self, VelmoraRelayScope scope);

    void startLoad();
    bool loadIsCurrent(quint64 generation) const { return m_shown && generation == m_loadGeneration; }
    // Takes the bridge's record B for the scope: the draft when there is one (dropped when it equals
    // B), else B. Gives whether a draft is still stored.
    bool reconcile(const VelmoraIslandPreferences& bridge, const QString& storageIdentifier);
    void setMessage(const QString& message);

    Options m_options;
    VelmoraIslandPreferenceDrafts m_drafts;
    VelmoraIslandPreferences m_preferences;
    QSet<SaveSection> m_savingSections;
    bool m_hasLoaded = false;
    QUuid m_editRevision = QUuid::createUuid();
    QString m_message;
    bool m_hasPendingSave = false;

    bool m_shown = false;
    quint64 m_loadGeneration = 0;
    // The key of the running load task.
    std::optional<VelmoraRelayScope> m_loadScope;
};

size_t qHash(VelmoraIslandSettingsState::SaveSection section, size_t seed = 0) noexcept;

} // namespace velmora
