/*
 * Keeps the list of other computers and the choice among them in step with the account session,
 * and polls the chosen one. Session signals lead through reloadFromSession() to apply(), which
 * rebuilds the list; apply() and select() then call refreshSelection() to start a loop. In that
 * loop runAttempt() awaits a fetch and scheduleNext() queues the following attempt. m_revision
 * guards it: cancelRefresh() replaces the token, so an attempt holding an older one ends without
 * touching state. The menu functions work out their result from the current list at each call.
 */
#include "VelmoraRelay/account_views/velmora_computer_monitor.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

const QString kThisComputer = QString::fromUtf16(kThisComputerSelectionID);

// The form a stored remote choice must have: exactly 64 characters from 0-9 and a-f. Uppercase hex
// digits or a 63-character string fail.
bool isRemoteID(const QString& id)
{
    if (id.size() != 64)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// The name with case and diacritics folded away, as the locale lowers it.
QString foldedName(const QString& name, const QLocale& locale)
{
    // Decomposition splits an accented letter into its base and a combining mark, so dropping the
    // marks leaves the base: "É" ends up as "e".
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    }
    // The locale lowers first so that its own case rules apply; case folding then joins forms that
    // lowering keeps apart, such as the two lowercase sigmas.
    return locale.toLower(bare.normalized(QString::NormalizationForm_C)).toCaseFolded();
}

QCollator naturalCollator(const QLocale& locale)
{
    QCollator collator(locale);
    // Digits compare as numbers, which puts "Mac 2" before "Mac 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

// Starts no fetch; that needs a context, a visible window and a listed remote choice. The clock
// and scheduler are held by reference and must outlive the monitor.
VelmoraComputerMonitor::VelmoraComputerMonitor(std::shared_ptr<DefaultsStore> defaults, bool automaticallyRefresh,
                                               Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_defaults(std::move(defaults)),
      m_automaticallyRefresh(automaticallyRefresh),
      m_clock(clock),
      m_scheduler(scheduler),
      m_observedAt(clock.nowSecondsSinceEpoch())
{
}

VelmoraComputerMonitor::~VelmoraComputerMonitor()
{
    // This stops a queued attempt only. One that is waiting for its answer relies on the QPointer
    // test after the await in runAttempt().
    m_nextAttempt.cancel();
    for (const QMetaObject::Connection& subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
}

void VelmoraComputerMonitor::stampObservedAt()
{
    m_observedAt = m_clock.nowSecondsSinceEpoch();
    emit changed();
}

// Assigns and nothing more: the callers emit changed(), and select() alone writes the choice to
// the defaults store.
void VelmoraComputerMonitor::setSelectedID(const QString& id)
{
    m_selectedID = id;
}

// ---- the account session ----

void VelmoraComputerMonitor::attach(VelmoraAccountSession* session)
{
    // A null session equals the initial m_account, so m_fetch decides whether there is still work:
    // a first attach(nullptr) goes through and applies the signed-out state.
    if (m_account == session && (session || m_fetch))
        return;
    for (const QMetaObject::Connection& subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    m_account = session;
    QPointer<VelmoraAccountSession> weak(session);
    m_fetch = [weak](QString relayTenantID) -> QCoro::Task<FetchResult> {
        // A session that has gone answers as access denied, which makes runAttempt() drop the
        // snapshot.
        if (!weak)
            co_return unexpected(ReadError(VelmoraRemoteComputerError::of(VelmoraRemoteComputerError::Kind::accessDenied)));
        auto reading = weak->remoteComputerSnapshot(std::move(relayTenantID));
        auto read = co_await std::move(reading);
        if (!read)
            co_return unexpected(ReadError(read.error()));
        co_return *read;
    };
    // Called directly, not queued, so the state is current when attach() returns. It also runs for
    // a null session, to clear what the previous one left.
    reloadFromSession();
    if (!session)
        return;
    // Every change of the identity, the relays, the selected relay or the devices reloads, after
    // the change, from the session as it then stands.
    for (auto signal : {&VelmoraAccountSession::identityChanged, &VelmoraAccountSession::verifiedOwnerContextChanged,
                        &VelmoraAccountSession::ownedRelaysChanged, &VelmoraAccountSession::selectedRelayTenantIDChanged,
                        &VelmoraAccountSession::ownedDevicesChanged})
        m_subscriptions.append(
            connect(session, signal, this, &VelmoraComputerMonitor::reloadFromSession, Qt::QueuedConnection));
}

void VelmoraComputerMonitor::reloadFromSession()
{
    VelmoraAccountSession* session = m_account;
    if (!session) {
        apply(std::nullopt, {}, std::nullopt, {});
        return;
    }
    // Without an identity the context stays empty, and apply() then lists no computers and starts
    // no refresh.
    std::optional<VelmoraAccountOperationContext> context;
    if (session->identity())
        context = VelmoraAccountOperationContext{session->identity()->userID, session->generation()};
    apply(context, session->ownedRelays(), session->selectedRelayTenantID(), session->ownedDevices());
}

void VelmoraComputerMonitor::apply(std::optional<VelmoraAccountOperationContext> context,
                                   const QList<VelmoraOwnedRelay>& relays,
                                   const std::optional<QString>& selectedRelayTenantID,
                                   const QList<VelmoraAccountDevice>& devices, std::optional<Fetch> fetch)
{
    // Without a fetch argument the present function stays; reloadFromSession() depends on this to
    // keep the one attach() made.
    if (fetch)
        m_fetch = std::move(fetch);
    const bool contextChanged = context != m_context;
    if (contextChanged) {
        // The token has to change before the new context is in place, or an answer for the
        // previous account could be shown under the new one.
        cancelRefresh();
        m_snapshot.reset();
        m_message.clear();
        m_context = context;
        QString restored = kThisComputer;
        if (m_context && m_defaults)
            restored = m_defaults->string(selectionDefaultsKey(m_context->accountID)).value_or(kThisComputer);
        // A stored value of any other form, say "abc", falls back to this computer. The store
        // itself is not rewritten.
        if (restored != kThisComputer && !isRemoteID(restored))
            restored = kThisComputer;
        setSelectedID(restored);
    }

    m_registrationDates.clear();
    if (m_context) {
        for (const VelmoraAccountDevice& device : devices) {
            // Devices of other owners are skipped, and for a repeated device ID the first date
            // stands.
            if (device.binding.ownerAccountID == m_context->accountID && !m_registrationDates.contains(device.deviceId))
                m_registrationDates.insert(device.deviceId, device.createdAtEpochSeconds);
        }
    }

    // A relay is listed if it is active, has a known platform and a non-empty publisher device,
    // and is not this computer's own. Of several with the same tenant ID the first is kept.
    QList<VelmoraOwnedRelay> listed;
    QSet<QString> seen;
    if (m_context) {
        for (const VelmoraOwnedRelay& relay : relays) {
            if (relay.status != u"active")
                continue;
            const std::optional<VelmoraRelayPlatform> platform = relay.platform();
            if (!platform)
                continue;
            const std::optional<QString> device = relay.effectivePublisherDeviceID();
            if (!device || device->isEmpty())
                continue;
            if (selectedRelayTenantID && relay.relayTenantId == *selectedRelayTenantID)
                continue;
            if (seen.contains(relay.relayTenantId))
                continue;
            seen.insert(relay.relayTenantId);
            listed.append(relay);
        }
    }
    const QCollator collator = naturalCollator(locale());
    // Names differing only in case compare equal here; the stable sort leaves such relays in the
    // session's order.
    std::stable_sort(listed.begin(), listed.end(), [&](const VelmoraOwnedRelay& a, const VelmoraOwnedRelay& b) {
        return collator.compare(displayName(a), displayName(b)) < 0;
    });
    m_computers = listed;

    // This computer's own relay is never another computer; the stored choice is left as it is.
    if (selectedRelayTenantID && m_selectedID == *selectedRelayTenantID)
        setSelectedID(kThisComputer);

    // The choice is kept while its computer is missing, so menuItems() can still show it. The loop
    // is stopped, so a later apply() that lists the computer again gets as far as
    // refreshSelection().
    if (isRemote() && !selectedComputer()) {
        cancelRefresh();
        m_snapshot.reset();
        m_message = localizedText(u"This computer is unavailable. Refresh the computer list or choose another computer.");
        emit changed();
        return;
    }
    // A running loop is left alone: restarting it at each session signal would discard the fetch
    // in flight and send another at once, ignoring the retry delay.
    if (!contextChanged && m_loopRunning) {
        emit changed();
        return;
    }
    refreshSelection();
    emit changed();
}

// ---- choosing ----

void VelmoraComputerMonitor::select(const QString& id)
{
    // An ID that is not in the current list is ignored, with no signal and nothing stored.
    if (id != kThisComputer
        && std::none_of(m_computers.begin(), m_computers.end(),
                        [&](const VelmoraOwnedRelay& relay) { return relay.relayTenantId == id; }))
        return;
    if (id == m_selectedID)
        return;
    // Done before the choice changes, so that a late answer for the previous computer no longer
    // matches the token.
    cancelRefresh();
    setSelectedID(id);
    m_snapshot.reset();
    m_message.clear();
    // The delay reached through one computer's failures does not carry over: after 120 s for the
    // old one, the new one starts again at 15 s.
    m_retryDelay = kHealthyRetrySeconds;
    if (m_context && m_defaults)
        m_defaults->set(selectionDefaultsKey(m_context->accountID), id);
    refreshSelection();
    emit changed();
}

std::optional<VelmoraOwnedRelay> VelmoraComputerMonitor::selectedComputer() const
{
    for (const VelmoraOwnedRelay& relay : m_computers) {
        if (relay.relayTenantId == m_selectedID)
            return relay;
    }
    return std::nullopt;
}

QString VelmoraComputerMonitor::selectionDefaultsKey(const QString& accountID)
{
    // Hashing gives a key of fixed length and plain characters for any account ID, without the ID
    // being readable in it. A change to the prefix or the hash would orphan the stored choices.
    const QByteArray digest = QCryptographicHash::hash(accountID.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("remoteComputerSelection.v1.") + QString::fromLatin1(digest);
}

// ---- refreshing ----

void VelmoraComputerMonitor::cancelRefresh()
{
    // Cancelling the timer covers a queued attempt; a fetch already sent is not aborted, and the
    // new revision below is what makes its answer void.
    m_nextAttempt.cancel();
    m_nextAttempt = {};
    m_loopRunning = false;
    m_revision = QUuid::createUuid();
    if (m_isLoading) {
        m_isLoading = false;
        // This can fire in the middle of apply() or select(), before their new state is complete;
        // both emit again at the end.
        emit changed();
    }
}

void VelmoraComputerMonitor::refreshSelection()
{
    // Comes before the conditions, so calling this while hidden or on this computer ends the old
    // loop and starts none.
    cancelRefresh();
    if (!m_automaticallyRefresh || !m_visible || !isRemote() || !m_context || !selectedComputer())
        return;
    // Must be set before runAttempt() is called: the coroutine runs at once up to its first
    // suspension and returns immediately if the flag is false.
    m_loopRunning = true;
    m_tasks.track(runAttempt(QPointer<VelmoraComputerMonitor>(this), m_revision));
}

void VelmoraComputerMonitor::scheduleNext(QUuid loopToken)
{
    // The delay is in seconds and may be fractional; 15 becomes 15000 ms.
    const auto delay = std::chrono::milliseconds(std::llround(m_retryDelay * 1000));
    QPointer<VelmoraComputerMonitor> self(this);
    m_nextAttempt = m_scheduler.schedule(delay, this, [self, loopToken] {
        // The token is checked again when the timer fires, so a callback from an earlier loop
        // starts nothing.
        if (self && self->m_loopRunning && self->m_revision == loopToken)
            self->m_tasks.track(runAttempt(self, loopToken));
    });
}

// Static, with a guarded pointer, because the monitor may be destroyed while the fetch is awaited;
// self must be tested again after each suspension.
QCoro::Task<void> VelmoraComputerMonitor::runAttempt(QPointer<VelmoraComputerMonitor> self, QUuid loopToken)
{
    if (!self || !self->m_loopRunning || self->m_revision != loopToken)
        co_return;
    // With nothing to fetch the loop idles instead of ending, and looks again after the current
    // delay.
    if (!self->isRemote() || !self->m_context || !self->selectedComputer() || !self->m_fetch) {
        self->scheduleNext(loopToken);
        co_return;
    }
    const QUuid token = self->m_revision;
    const QString target = self->m_selectedID;
    // Loading shows only while there is no snapshot; later refreshes leave the displayed activity
    // undisturbed.
    self->m_isLoading = !self->m_snapshot.has_value();
    emit self->changed();

    // The local copy keeps the lambda's captures alive while its coroutine is suspended, even if
    // m_fetch is replaced or the monitor goes away meanwhile.
    const Fetch fetch = *self->m_fetch;
    FetchResult result = co_await fetch(target);
    if (!self)
        co_return;
    const bool current = self->m_revision == token && self->m_selectedID == target && self->m_loopRunning;
    if (current) {
        if (result) {
            self->m_snapshot = *result;
            // A successful read may still hold no snapshot; that replaces any earlier one and
            // counts as healthy.
            self->m_message = self->m_snapshot ? QString() : localizedText(u"Waiting for activity from this computer.");
            self->m_retryDelay = kHealthyRetrySeconds;
        } else {
            const auto* remote = std::get_if<VelmoraRemoteComputerError>(&result.error());
            if (remote && remote->kind == VelmoraRemoteComputerError::Kind::accessDenied) {
                // Only a denial removes the snapshot. After other failures the last one stays,
                // with a message beside it.
                self->m_snapshot.reset();
                self->m_message = localizedText(u"Access to this computer is unavailable. Your sign-in is preserved.");
            } else {
                self->m_message = localizedText(u"Couldn’t refresh this computer. Showing its last received activity.");
            }
            if (remote && remote->kind == VelmoraRemoteComputerError::Kind::retryAfter)
                self->m_retryDelay = remote->retryAfterSeconds;
            else
                self->m_retryDelay = std::min(std::max(2 * self->m_retryDelay, 30.0), 120.0);
        }
    }
    // Only the token counts here. If apply() moved the choice to this computer with the loop still
    // running, the answer above is discarded, yet the loading flag must clear and the loop go on.
    if (self->m_revision == token) {
        self->m_isLoading = false;
        self->m_observedAt = self->m_clock.nowSecondsSinceEpoch();
        emit self->changed();
        self->scheduleNext(loopToken);
    }
}

bool VelmoraComputerMonitor::hasFreshSnapshot() const
{
    // Any message rules out freshness, even when an older snapshot is still held after a failed
    // fetch.
    if (!m_snapshot || !m_message.isEmpty())
        return false;
    const double now = m_clock.nowSecondsSinceEpoch();
    const double observed = m_snapshot->observedAt;
    // With now at 1000, an observation time from above 910 up to 1300 passes, which tolerates a
    // remote clock up to 300 s ahead; the expiry must also lie beyond 1000.
    return observed > 0 && observed <= now + 300 && now - observed < 90 && m_snapshot->expiresAt > now;
}

// ---- the computer menu ----

void VelmoraComputerMonitor::setLocale(std::optional<QLocale> locale)
{
    // The menu needs no rebuilding here, since connectionGroups() folds and sorts afresh in the
    // current locale.
    m_locale = std::move(locale);
    emit changed();
}

QLocale VelmoraComputerMonitor::locale() const
{
    if (m_locale)
        return *m_locale;
    QLocale language = velmora_language::locale(velmora_language::current());
    // The C locale orders plain code units.
    if (language.language() == QLocale::C)
        language = QLocale(QLocale::English, QLocale::UnitedStates);
    return language;
}

QString VelmoraComputerMonitor::displayName(const VelmoraOwnedRelay& computer)
{
    return computer.displayName.value_or(computer.platformName());
}

QList<VelmoraComputerConnectionGroup> VelmoraComputerMonitor::connectionGroups() const
{
    const QLocale language = locale();
    QList<VelmoraComputerConnectionGroup> groups;
    for (const VelmoraOwnedRelay& computer : m_computers) {
        // "Büro" and "buro" both fold to "buro" and so share a group, whose ID is that key.
        const QString key = foldedName(displayName(computer), language);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const VelmoraComputerConnectionGroup& g) { return g.id == key; });
        if (group == groups.end()) {
            groups.append(VelmoraComputerConnectionGroup{key, QString(), {}});
            // Appending may move the list's storage, so the iterator is taken again.
            group = std::prev(groups.end());
        }
        group->connections.append(VelmoraComputerConnection{computer});
    }
    const auto registered = [this](const VelmoraComputerConnection& connection) -> std::int64_t {
        const std::optional<QString> device = connection.computer.effectivePublisherDeviceID();
        // An unknown device or date counts as 0 and sorts ahead of known dates.
        return device ? m_registrationDates.value(*device, 0) : 0;
    };
    for (VelmoraComputerConnectionGroup& group : groups) {
        std::stable_sort(group.connections.begin(), group.connections.end(),
                         [&](const VelmoraComputerConnection& a, const VelmoraComputerConnection& b) {
                             const std::int64_t da = registered(a);
                             const std::int64_t db = registered(b);
                             if (da != db)
                                 return da < db;
                             // The tenant ID settles equal dates, so the order does not depend on
                             // how the session listed the relays.
                             return a.computer.relayTenantId < b.computer.relayTenantId;
                         });
        // Must follow the sort: the group takes the spelling used by its earliest connection. The
        // list has at least one entry, because a group is created only to receive one.
        group.name = displayName(group.connections.first().computer);
    }
    const QCollator collator = naturalCollator(language);
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const VelmoraComputerConnectionGroup& a, const VelmoraComputerConnectionGroup& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return groups;
}

QList<VelmoraComputerMenuItem> VelmoraComputerMonitor::menuItems() const
{
    QList<VelmoraComputerMenuItem> items;
    items.append({localizedText(u"This Mac"), kThisComputer, !isRemote(), true});
    bool listed = false;
    for (const VelmoraComputerConnectionGroup& group : connectionGroups()) {
        for (const VelmoraComputerConnection& connection : group.connections) {
            const bool on = connection.computer.relayTenantId == m_selectedID;
            listed = listed || on;
            items.append({displayName(connection.computer), connection.computer.relayTenantId, on, true});
        }
    }
    // The missing choice gets a disabled entry that is on, so the menu still shows what is
    // selected.
    if (isRemote() && !listed)
        items.append({localizedText(u"Unavailable computer"), m_selectedID, true, false});
    const auto first = std::find_if(items.begin(), items.end(), [](const VelmoraComputerMenuItem& i) { return i.isOn; });
    // Rotating moves just the entry that is on and keeps the order of the rest: This Mac, A, B
    // with B on becomes B, This Mac, A.
    if (first != items.end())
        std::rotate(items.begin(), first, std::next(first));
    return items;
}

} // namespace velmora

#include "moc_velmora_computer_monitor.cpp"
