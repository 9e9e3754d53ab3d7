#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_installation.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

// The persistent record of every hook installation, kept in a defaults domain:
//   "agentActivity.installations.v1"   the entries as one JSON array (stored as bytes)
//   "agentActivity.token.<id>"         the bearer token of an entry that can authenticate
// and, from an earlier layout with one installation per tool, "agentActivity.<tool>.bookmark" and
// "agentActivity.<tool>.token", which loading migrates and then removes.
//
// A ledger that is too large, does not decode or fails validation is never trusted: it keeps the
// decoded entries for display, yields no tokens, refuses every change (ensureWritable) and leaves
// the stored bytes alone, so that restoring them and starting again recovers. Main thread only.
class AgentActivityInstallationLedger {
public:
    using Error = AgentConfigurationError;
    template <class T>
    using Result = Expected<T, AgentConfigurationError>;
    // Flushes the defaults; true on success.
    using PersistDefaults = std::function<bool(DefaultsStore&)>;

    static constexpr char kLedgerKey[] = "agentActivity.installations.v1";
    static constexpr qsizetype kMaxStoredBytes = 2'097'152;
    static constexpr qsizetype kMaxEntries = 64;
    static constexpr qsizetype kMaxBookmarkBytes = 32'768;
    static constexpr qsizetype kTokenLength = 64;

    AgentActivityInstallationLedger(std::shared_ptr<DefaultsStore> defaults, PersistDefaults persistDefaults);

    // Reads, validates and migrates the stored ledger; entries that a restart finds `prepared`
    // become `cleanupPending` and lose their token. Failures end up in error().
    void load();

    const QList<AgentActivityInstallation>& installations() const { return m_installations; }
    // Why the ledger cannot be trusted (or, for `persistence`, could not be saved at load).
    const std::optional<Error>& error() const { return m_error; }

    // Writes the entries and flushes the defaults; `persistence` when either fails, `tooLarge`
    // for entries the loader would refuse (too many, a bookmark or the whole stored form too large).
    Result<void> save();
    // Passes when the ledger may be changed: no load error, or a load-time persistence failure
    // that a new save now clears.
    Result<void> ensureWritable();

    // Stores the token and appends the entry, saved; on failure the defaults are put back as they
    // were before the call.
    Result<void> recordPrepared(const AgentActivityInstallation& installation, const RedactedString& token);
    // Marks the first entry with the id `cleanupPending` and deletes its token; not saved.
    void retire(const QString& id);

    // The token the integration's hooks must present: that of its first active entry, when it
    // is 64 ASCII hexadecimal digits of either case; none with a load error.
    std::optional<RedactedString> token(AgentActivityIntegration integration) const;
    // Whatever text is stored under a token reference.
    std::optional<RedactedString> storedToken(const QString& tokenReference) const;

    // Direct edits for the store's operations; none of them saves.
    void setInstallations(QList<AgentActivityInstallation> installations) { m_installations = std::move(installations); }
    void setDisposition(qsizetype index, AgentActivityInstallation::Disposition disposition);
    void removeEntries(const QString& id);
    // Removes the defaults key (a missing key is fine).
    void removeToken(const QString& tokenReference);

    // Calls the flush function.
    bool persist();
    DefaultsStore& defaults() const { return *m_defaults; }

    // The first entry of the integration with that disposition, or none.
    std::optional<AgentActivityInstallation> first(AgentActivityIntegration integration,
                                                   AgentActivityInstallation::Disposition disposition) const;
    bool contains(AgentActivityIntegration integration, AgentActivityInstallation::Disposition disposition) const;
    bool containsAny(AgentActivityIntegration integration) const;

    // 64 lower-case hexadecimal digits from the secure random source.
    static RedactedString makeHookToken();
    // Exactly 64 ASCII hexadecimal digits of either case.
    static bool isValidToken(QStringView token);

    static QString legacyBookmarkKey(AgentActivityIntegration integration);
    static QString legacyTokenKey(AgentActivityIntegration integration);

private:
    void migrateLegacyInstallations();

    std::shared_ptr<DefaultsStore> m_defaults;
    PersistDefaults m_persistDefaults;
    QList<AgentActivityInstallation> m_installations;
    std::optional<Error> m_error;
};

} // namespace velmora
