/*
 * Loads, edits and saves the island preferences, with a draft store holding edits the bridge has
 * not yet confirmed. setShown and relayScopeMayHaveChanged start a load task, which polls until
 * its generation is outdated; applyEdit stores a draft first and then starts the save task. Both
 * tasks hand a successful answer to reconcile, which chooses between the draft and the bridge's
 * record. They share m_savingSections and m_editRevision: polling skips its request while a save
 * runs, and an edit outdates a load answer still under way.
 */
#include "VelmoraRelay/island/velmora_island_settings_state.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroTask>

#include <algorithm>

namespace velmora {

namespace transport = VelmoraIslandPreferencesTransport;

namespace {

// Fills the gaps so that the tasks can call sync and currentScope without a check. A null sleeper
// is left as it is, because loadTask falls back to the system scheduler itself.
VelmoraIslandSettingsState::Options completed(VelmoraIslandSettingsState::Options options)
{
    if (!options.sync) {
        options.sync = [](std::optional<VelmoraIslandPreferences> preferences, VelmoraRelayScope scope) {
            return transport::sync(std::move(preferences), std::move(scope));
        };
    }
    if (!options.currentScope) {
        options.currentScope = []() -> std::optional<VelmoraRelayScope> {
            const auto& authority = VelmoraRelayAuthority::shared();
            if (!authority->hasValidProof())
                return std::nullopt;
            return authority->currentScope();
        };
    }
    if (!options.draftDefaults)
        options.draftDefaults = DefaultsStore::standard();
    if (options.pendingMessage.isEmpty())
        options.pendingMessage = VelmoraIslandSettingsState::standardPendingMessage();
    return options;
}

} // namespace

// Lets QSet hold the sections. The leading :: is needed: inside this namespace the plain name
// finds this overload first, and an int does not convert to a scoped enum.
size_t qHash(VelmoraIslandSettingsState::SaveSection section, size_t seed) noexcept
{
    return ::qHash(int(section), seed);
}

QString VelmoraIslandSettingsState::standardPendingMessage()
{
    return localizedText(u"Saved on this device; not synced. The Bridge has not accepted this selection.");
}

// m_drafts is built from m_options, so m_options has to stay declared before it in the class;
// members are initialised in declaration order.
VelmoraIslandSettingsState::VelmoraIslandSettingsState(Options options, QObject* parent)
    : QObject(parent)
    , m_options(completed(std::move(options)))
    , m_drafts(m_options.draftDefaults)
{
}

VelmoraIslandSettingsState::~VelmoraIslandSettingsState() = default;

std::optional<VelmoraRelayScope> VelmoraIslandSettingsState::currentRelayScope() const
{
    if (m_options.usesLocalPreferences)
        return std::nullopt;
    return m_options.currentScope();
}

QString VelmoraIslandSettingsState::duoStorageSuffix() const
{
    if (m_options.usesLocalPreferences)
        return QStringLiteral("demo");
    const auto scope = currentRelayScope();
    return scope ? scope->storageIdentifier() : QStringLiteral("local");
}

void VelmoraIslandSettingsState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Show, hide, show counts the generation 1, 2, 3, so a loop still asleep with generation 1
    // quits when it wakes, although the page is visible again.
    if (shown)
        startLoad();
    else
        ++m_loadGeneration;
}

void VelmoraIslandSettingsState::relayScopeMayHaveChanged()
{
    if (m_shown && currentRelayScope() != m_loadScope)
        startLoad();
    else
        emit changed();
}

void VelmoraIslandSettingsState::startLoad()
{
    // Both fields are set before the call because a QCoro task runs at once up to its first real
    // wait, and resets the state and emits changed on the way.
    ++m_loadGeneration;
    m_loadScope = currentRelayScope();
    loadTask(this, m_loadGeneration);
}

void VelmoraIslandSettingsState::setMessage(const QString& message)
{
    m_message = message;
}

// The draft wins over a differing bridge record, so a load cannot undo an unconfirmed edit. With
// draft A, an answer of B keeps A shown and pending, while an answer of A drops the draft and
// gives false.
bool VelmoraIslandSettingsState::reconcile(const VelmoraIslandPreferences& bridge, const QString& storageIdentifier)
{
    const std::optional<VelmoraIslandPreferences> draft = m_drafts.pendingPreferences(storageIdentifier);
    if (draft && *draft == bridge)
        m_drafts.clearPending(storageIdentifier);
    m_preferences = draft ? *draft : bridge;
    m_hasPendingSave = m_drafts.pendingPreferences(storageIdentifier).has_value();
    return m_hasPendingSave;
}

QCoro::Task<void> VelmoraIslandSettingsState::loadTask(QPointer<VelmoraIslandSettingsState> self, quint64 generation)
{
    self->m_preferences = VelmoraIslandPreferences::standard();
    self->m_hasLoaded = false;
    self->m_hasPendingSave = false;
    if (self->m_options.usesLocalPreferences) {
        self->m_preferences = self->m_options.localPreferences.value_or(VelmoraIslandPreferences::standard());
        self->m_hasLoaded = true;
        emit self->changed();
        co_return;
    }
    const std::optional<VelmoraRelayScope> scope = self->currentRelayScope();
    if (!scope) {
        self->setMessage(localizedText(u"Connect this device to your account to customize the iPhone Dynamic Island."));
        emit self->changed();
        co_return;
    }
    // A stored draft is enough to unlock the page before the bridge answers; without one,
    // hasLoaded stays false until the first successful load.
    if (const auto draft = self->m_drafts.pendingPreferences(scope->storageIdentifier())) {
        self->m_preferences = *draft;
        self->m_hasPendingSave = true;
        self->m_hasLoaded = true;
        self->setMessage(self->m_options.pendingMessage);
    }
    emit self->changed();

    Sleeper* sleeper = self->m_options.sleeper ? self->m_options.sleeper : &SystemScheduler::shared();
    while (self && self->loadIsCurrent(generation)) {
        std::chrono::seconds pause = loadInterval;
        if (self->m_savingSections.isEmpty()) {
            const auto askedWait = co_await refreshRemotePreferences(self, *scope, generation);
            if (!self || !self->loadIsCurrent(generation))
                co_return;
            // The interval is a lower limit: a requested wait of 30 s gives 30, one of 2 s still
            // gives 5.
            if (askedWait)
                pause = std::max(pause, *askedWait);
        }
        co_await sleeper->sleep(pause);
    }
}

QCoro::Task<std::optional<std::chrono::seconds>> VelmoraIslandSettingsState::refreshRemotePreferences(
    QPointer<VelmoraIslandSettingsState> self, VelmoraRelayScope scope, quint64 generation)
{
    // Noted before the wait: an edit changes the revision even if its save has finished by then,
    // and the answer may predate that edit. The local copy of sync keeps the callable alive should
    // self be destroyed meanwhile.
    const QUuid revision = self->m_editRevision;
    const Sync sync = self->m_options.sync;
    const transport::Result result = co_await sync(std::nullopt, scope);
    if (!self || self->currentRelayScope() != scope)
        co_return std::nullopt;
    if (result) {
        if (self->m_editRevision != revision || !self->m_savingSections.isEmpty() || !self->loadIsCurrent(generation))
            co_return std::nullopt;
        const bool pending = self->reconcile(*result, scope.storageIdentifier());
        self->m_hasLoaded = true;
        self->setMessage(pending ? self->m_options.pendingMessage : QString());
        emit self->changed();
        co_return std::nullopt;
    }
    // An outdated task must not overwrite the status text of the load that replaced it.
    if (!self->loadIsCurrent(generation))
        co_return std::nullopt;
    self->setMessage(self->m_hasPendingSave ? self->m_options.pendingMessage : transport::describe(result.error()));
    emit self->changed();
    co_return transport::retryAfter(result.error());
}

void VelmoraIslandSettingsState::applyEdit(const VelmoraIslandPreferences& preferences, SaveSection section)
{
    if (m_options.usesLocalPreferences) {
        m_preferences = preferences;
        emit changed();
        if (m_options.didSave)
            m_options.didSave(preferences);
        return;
    }
    const std::optional<VelmoraRelayScope> scope = currentRelayScope();
    if (!scope)
        return;
    // Read before the insert below; after it the set is never empty, and no save task would start.
    const bool saveRunning = !m_savingSections.isEmpty();
    // Stored before the request goes out, so the edit outlasts a failed save.
    m_drafts.savePending(preferences, scope->storageIdentifier());
    m_hasPendingSave = true;
    m_editRevision = QUuid::createUuid();
    m_preferences = preferences;
    m_savingSections.insert(section);
    emit changed();
    if (!saveRunning)
        saveRemotePreferences(this, *scope);
}

QCoro::Task<void> VelmoraIslandSettingsState::saveRemotePreferences(QPointer<VelmoraIslandSettingsState> self,
                                                                    VelmoraRelayScope scope)
{
    // Clearing the set unlocks the controls and lets the next applyEdit start a new task. It
    // dereferences self, which must still be alive.
    const auto end = [&self] {
        self->m_savingSections.clear();
        emit self->changed();
    };
    while (self) {
        if (self->currentRelayScope() != scope) {
            end();
            co_return;
        }
        const QUuid revision = self->m_editRevision;
        const VelmoraIslandPreferences sent = self->m_preferences;
        const Sync sync = self->m_options.sync;
        const transport::Result result = co_await sync(sent, scope);
        if (!self)
            co_return;
        // The answer belongs to the former scope and is dropped; the draft stays stored under that
        // scope's identifier.
        if (self->currentRelayScope() != scope) {
            end();
            co_return;
        }
        // Edited meanwhile: the answer is for an older record; send the newest one.
        if (self->m_editRevision != revision)
            continue;
        if (result) {
            // didSave is told once no draft is left, which here means the bridge gave back the
            // record just sent; a differing answer leaves the draft pending.
            const bool pending = self->reconcile(*result, scope.storageIdentifier());
            if (!pending && self->m_options.didSave)
                self->m_options.didSave(*result);
        } else {
            self->setMessage(self->m_options.pendingMessage + u' ' + transport::describe(result.error()));
        }
        end();
        co_return;
    }
}

} // namespace velmora

#include "moc_velmora_island_settings_state.cpp"
