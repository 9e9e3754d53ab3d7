/*
 * Keeps the installation entries in memory and mirrors them, with their tokens, in the defaults
 * store. load() comes first: it decodes and validates the stored array, takes over legacy keys,
 * queues interrupted setups for cleanup and writes the result back. After that, ensureWritable()
 * tells whether changes are allowed, recordPrepared() adds an entry together with its token, and
 * retire() and the direct edits change memory until save() is called. The error left by load() is
 * shared state: while it is set, token() yields nothing.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_installation_ledger.h"

#include "VelmoraRelay/activity_hooks/agent_activity_log_category.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/logger.h"

#include <boost/json/value.hpp>

#include <QSet>

namespace velmora {

namespace {

using Disposition = AgentActivityInstallation::Disposition;
using Failure = AgentActivityConfigurationFailure;

AgentConfigurationError failure(Failure f)
{
    return AgentConfigurationError::failure(f);
}

// Returns the first broken rule as `invalid`, or nothing for a sound list; it changes neither the
// entries nor the store.
std::optional<AgentConfigurationError> validationFailure(const QList<AgentActivityInstallation>& entries)
{
    // The limit is inclusive: 64 entries pass, 65 fail.
    if (entries.size() > AgentActivityInstallationLedger::kMaxEntries)
        return failure(Failure::invalid);
    QSet<QString> ids;
    for (const AgentActivityInstallation& entry : entries) {
        // Ids must be unique because retire() and removeEntries() find entries by id alone.
        if (ids.contains(entry.id))
            return failure(Failure::invalid);
        ids.insert(entry.id);
    }
    for (const AgentActivityInstallation& entry : entries) {
        // The kind is stored redundantly and must still equal the one the integration's table row
        // gives. The prefix check matters because the reference is later used directly as a
        // defaults key to read and delete; without it, a stored entry could name an unrelated
        // setting.
        if (entry.ownedEntryFormatVersion != AgentActivityInstallation::kOwnedEntryFormatVersion
            || entry.configurationKind != agent_activity_integration::configurationKind(entry.integration)
            || entry.bookmark.size() > AgentActivityInstallationLedger::kMaxBookmarkBytes
            || !entry.tokenReference.startsWith(QLatin1String(AgentActivityInstallation::kTokenReferencePrefix)))
            return failure(Failure::invalid);
    }
    return std::nullopt;
}

} // namespace

AgentActivityInstallationLedger::AgentActivityInstallationLedger(std::shared_ptr<DefaultsStore> defaults,
                                                                 PersistDefaults persistDefaults)
    : m_defaults(std::move(defaults)), m_persistDefaults(std::move(persistDefaults))
{
}

void AgentActivityInstallationLedger::load()
{
    // Starting from an empty state lets a repeated load replace the earlier result instead of
    // adding to it.
    m_installations.clear();
    m_error.reset();

    const QString key = QLatin1String(kLedgerKey);
    if (m_defaults->contains(key)) {
        // Only bytes are a stored ledger; any other value under the key is refused (and kept), not
        // overwritten by a fresh ledger.
        const std::optional<QByteArray> bytes = m_defaults->data(key);
        if (!bytes) {
            m_error = AgentConfigurationError{AgentConfigurationError::Domain::json, 0,
                                              QStringLiteral("The stored installation ledger is not data.")};
        } else if (bytes->size() > kMaxStoredBytes) {
            // The size is checked before decoding, so an oversized value is never parsed.
            m_error = failure(Failure::tooLarge);
        } else {
            auto decoded = json::decodeJson<QList<AgentActivityInstallation>>(*bytes);
            if (!decoded) {
                m_error = AgentConfigurationError{AgentConfigurationError::Domain::json, 0,
                                                  decoded.error().description()};
            } else {
                // The entries are moved in before validation, so installations() still shows them
                // when validation fails. After a decoding failure the list stays empty.
                m_installations = std::move(*decoded);
                m_error = validationFailure(m_installations);
            }
        }
        // Returning before the migration and the save is what leaves the stored bytes as they
        // were.
        if (m_error) {
            log(agentActivityCategory(), LogLevel::Warning, {{"event", "ledger.load"}, {"result", "untrusted"}});
            return;
        }
    }

    migrateLegacyInstallations();
    if (m_error)
        return;

    // An entry still `prepared` at load belongs to a setup that never reached `active`. Its token
    // is deleted and the entry stays, so that its bookmark remains available for the cleanup.
    for (qsizetype i = 0; i < m_installations.size(); ++i) {
        if (m_installations[i].disposition == Disposition::prepared) {
            m_installations[i].disposition = Disposition::cleanupPending;
            removeToken(m_installations[i].tokenReference);
        }
    }

    // The new ledger must be written and flushed before the legacy keys go. If this save fails,
    // the old bookmarks and tokens are still there for a later load.
    if (auto saved = save(); !saved) {
        m_error = saved.error();
        return;
    }
    // Covers tools the migration skipped too: once the ledger has been saved, leftover legacy
    // values are dropped even if an entry for the tool already existed.
    for (AgentActivityIntegration integration : agent_activity_integration::allCases()) {
        m_defaults->remove(legacyBookmarkKey(integration));
        m_defaults->remove(legacyTokenKey(integration));
    }
    if (!persist())
        m_error = failure(Failure::persistence);
}

void AgentActivityInstallationLedger::migrateLegacyInstallations()
{
    for (AgentActivityIntegration integration : agent_activity_integration::allCases()) {
        const std::optional<QByteArray> bookmark = m_defaults->data(legacyBookmarkKey(integration));
        // An entry of whatever disposition blocks the migration, even one awaiting cleanup, so a
        // leftover legacy bookmark cannot bring back a retired installation.
        if (!bookmark || containsAny(integration))
            continue;
        AgentActivityInstallation entry = AgentActivityInstallation::make(integration, *bookmark, Disposition::active);
        // The old token is copied under the new entry's own reference, so hooks already configured
        // with it keep authenticating. Without a legacy token the entry still becomes active, but
        // token() returns nothing for it.
        if (const std::optional<QString> token = m_defaults->string(legacyTokenKey(integration))) {
            // The token is stored before the entry is appended, so a failed write leaves no entry
            // lacking the token it should have.
            if (!m_defaults->set(entry.tokenReference, *token)) {
                m_error = failure(Failure::persistence);
                return;
            }
        }
        m_installations.append(std::move(entry));
        log(agentActivityCategory(), {{"event", "ledger.migrate"}, {"integration", rawValue(integration)}});
    }
}

// Checks the limits, encodes, stores and flushes, stopping at the first failure. The entries in
// memory are not changed either way, so a caller that wants to undo its edit must do so itself.
AgentActivityInstallationLedger::Result<void> AgentActivityInstallationLedger::save()
{
    // A ledger the loader would refuse is never written.
    if (m_installations.size() > kMaxEntries)
        return unexpected(failure(Failure::tooLarge));
    for (const AgentActivityInstallation& entry : m_installations) {
        if (entry.bookmark.size() > kMaxBookmarkBytes)
            return unexpected(failure(Failure::tooLarge));
    }
    json::WriteOptions form;
    // The form of a default encoder: compact, members in declaration order, "/" escaped.
    form.escapeSlash = true;
    auto bytes = json::encodeJson(m_installations, form);
    if (!bytes)
        return unexpected(AgentConfigurationError::system(bytes.error()));
    // The entry limits do not imply this one. A bookmark of 32,768 bytes becomes 43,692 Base64
    // characters, and 64 of those make 2,796,288, already above the 2,097,152 allowed.
    if (bytes->size() > kMaxStoredBytes)
        return unexpected(failure(Failure::tooLarge));
    // The flush runs only if the value was set. When the flush alone fails, the store already
    // holds the new bytes, which is why recordPrepared() puts the old value back.
    if (!m_defaults->set(QLatin1String(kLedgerKey), *bytes) || !persist())
        return unexpected(failure(Failure::persistence));
    return {};
}

AgentActivityInstallationLedger::Result<void> AgentActivityInstallationLedger::ensureWritable()
{
    if (!m_error)
        return {};
    // Only a persistence failure can be retried, because the entries in memory are then the ones
    // wanted. With the other errors a save would overwrite the stored bytes that load() refused.
    if (m_error->is(Failure::persistence)) {
        if (auto saved = save(); !saved) {
            // The newer error replaces the old one. If the retry ended in `tooLarge`, say, later
            // calls refuse at once without saving again.
            m_error = saved.error();
            return unexpected(saved.error());
        }
        m_error.reset();
        return {};
    }
    return unexpected(*m_error);
}

AgentActivityInstallationLedger::Result<void> AgentActivityInstallationLedger::recordPrepared(
    const AgentActivityInstallation& installation, const RedactedString& token)
{
    const QString key = QLatin1String(kLedgerKey);
    // Taken as a raw value before save() overwrites it, so the rollback restores exactly what was
    // stored.
    const std::optional<boost::json::value> previous = m_defaults->value(key);

    // The token goes in before the entry, so a failure here leaves no entry to undo.
    if (!m_defaults->set(installation.tokenReference, token.reveal()))
        return unexpected(failure(Failure::persistence));
    m_installations.append(installation);
    auto saved = save();
    if (saved)
        return {};

    // The rollback removes by id, so it relies on the new entry's id not being in the ledger
    // already.
    removeEntries(installation.id);
    removeToken(installation.tokenReference);
    if (previous)
        m_defaults->set(key, *previous);
    else
        m_defaults->remove(key);
    // The result of this flush is ignored; the caller receives the error of the save that failed.
    persist();
    return saved;
}

// Revokes the token at once but keeps the entry, whose bookmark is still needed to find the hooks.
// An unknown id changes nothing.
void AgentActivityInstallationLedger::retire(const QString& id)
{
    for (qsizetype i = 0; i < m_installations.size(); ++i) {
        if (m_installations[i].id == id) {
            m_installations[i].disposition = Disposition::cleanupPending;
            removeToken(m_installations[i].tokenReference);
            return;
        }
    }
}

std::optional<RedactedString> AgentActivityInstallationLedger::token(AgentActivityIntegration integration) const
{
    if (m_error)
        return std::nullopt;
    // The first active entry alone decides: if its token is missing or malformed, a later active
    // entry is not tried.
    const std::optional<AgentActivityInstallation> active = first(integration, Disposition::active);
    if (!active)
        return std::nullopt;
    std::optional<RedactedString> stored = storedToken(active->tokenReference);
    if (!stored || !isValidToken(stored->reveal()))
        return std::nullopt;
    return stored;
}

std::optional<RedactedString> AgentActivityInstallationLedger::storedToken(const QString& tokenReference) const
{
    const std::optional<QString> text = m_defaults->string(tokenReference);
    if (!text)
        return std::nullopt;
    return RedactedString(*text);
}

// An index outside the list is ignored.
void AgentActivityInstallationLedger::setDisposition(qsizetype index, Disposition disposition)
{
    if (index >= 0 && index < m_installations.size())
        m_installations[index].disposition = disposition;
}

// Drops every entry with the id but leaves their tokens stored, so callers remove those
// separately.
void AgentActivityInstallationLedger::removeEntries(const QString& id)
{
    m_installations.removeIf([&id](const AgentActivityInstallation& entry) { return entry.id == id; });
}

// A failed removal is logged and not reported, so callers carry on as if the token were gone.
void AgentActivityInstallationLedger::removeToken(const QString& tokenReference)
{
    if (!m_defaults->remove(tokenReference))
        log(agentActivityCategory(), LogLevel::Warning, {{"event", "ledger.token.remove"}, {"result", "failed"}});
}

bool AgentActivityInstallationLedger::persist()
{
    // Without a flush function, persisting counts as successful.
    return m_persistDefaults ? m_persistDefaults(*m_defaults) : true;
}

// List order decides between several matches. The result is a copy, so editing it does not change
// the ledger.
std::optional<AgentActivityInstallation> AgentActivityInstallationLedger::first(AgentActivityIntegration integration,
                                                                                Disposition disposition) const
{
    for (const AgentActivityInstallation& entry : m_installations) {
        if (entry.integration == integration && entry.disposition == disposition)
            return entry;
    }
    return std::nullopt;
}

bool AgentActivityInstallationLedger::contains(AgentActivityIntegration integration, Disposition disposition) const
{
    return first(integration, disposition).has_value();
}

bool AgentActivityInstallationLedger::containsAny(AgentActivityIntegration integration) const
{
    for (const AgentActivityInstallation& entry : m_installations) {
        if (entry.integration == integration)
            return true;
    }
    return false;
}

RedactedString AgentActivityInstallationLedger::makeHookToken()
{
    // Each byte gives two hexadecimal digits, so 32 random bytes make the 64 characters.
    return RedactedString(QString::fromLatin1(secureRandomBytes(kTokenLength / 2).toHex()));
}

bool AgentActivityInstallationLedger::isValidToken(QStringView token)
{
    if (token.size() != kTokenLength)
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        // Explicit ranges keep the test to ASCII; QChar's own digit test would also accept digits
        // of other scripts.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

QString AgentActivityInstallationLedger::legacyBookmarkKey(AgentActivityIntegration integration)
{
    return QStringLiteral("agentActivity.") + rawValue(integration) + QStringLiteral(".bookmark");
}

// For claude this gives "agentActivity.claude.token", which lacks the "agentActivity.token."
// prefix, so legacy keys and entry references cannot collide.
QString AgentActivityInstallationLedger::legacyTokenKey(AgentActivityIntegration integration)
{
    return QStringLiteral("agentActivity.") + rawValue(integration) + QStringLiteral(".token");
}

} // namespace velmora
