#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace boost::json {
class object;
}

namespace velmora {

class RedactedString;

// Claude Code's command hooks in "settings.json" of the Claude folder: one curl command per hook
// event that posts the hook JSON to the Claude listener. The same read-edit-replace cycle installs
// or removes the status-line callback and the usage plug-in, and writes the file back once, or not
// at all when its bytes are unchanged.
//
// The commands read the Claude bearer credential from an owner-only file ("--header @<file>"), the
// installation's own when the store gives its id; installing stores the token there, and the
// settings file never holds it. An entry that points at the Claude endpoint but is not exactly one
// of the forms written here stops the operation with `editedOwned`, leaving the file untouched.
class ClaudeHookConfiguration {
public:
    ClaudeHookConfiguration() = delete;

    enum class ConfigurationError {
        invalidSettings,
        settingsTooLarge,
        hooksDisabled,
        managedHooksOnly,
        // Comments or trailing commas, which Claude Code does not read (install only).
        commentsUnreadable,
    };
    static QString errorDescription(ConfigurationError error);
    static AgentConfigurationError error(ConfigurationError error);

    template <class T>
    using Result = Expected<T, AgentConfigurationError>;

    // `invalidSettings` unless the token is 64 ASCII hexadecimal digits; then configure with it.
    // With an installation id the hooks and the status line read that installation's own
    // credential file (an id that names no file is `invalidSettings`), without one the shared file.
    static Result<void> install(const QString& claudeFolder, const RedactedString& token,
                                const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                const QString& installationId = {});
    // Installs (or re-installs with a new token) with a token, removes without one. A removal that
    // leaves nothing of the user's deletes the settings file only when `createdFile` (the ledger
    // records that this system created it); a user's file keeps existing with ours taken out.
    static Result<void> configure(const QString& claudeFolder, const std::optional<RedactedString>& token,
                                  const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                  const QString& installationId = {}, bool createdFile = false);
    // The top-level object of a settings file; an empty object when there is none.
    static Result<boost::json::object> readSettings(const QString& settingsFile);
    // Anything of this system in the folder's settings (hook, status line or usage plug-in).
    static Result<bool> isInstalled(const QString& claudeFolder,
                                    const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The status-line callback and the own entries of "UserPromptSubmit" and "Stop" are present and
    // intact. Any failure gives false.
    static bool hasInstalledCallbacks(const QString& claudeFolder,
                                      const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // "http://127.0.0.1:<Claude port>/v1/claude/hooks".
    static QString hookURL(const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The own entry for a credential file; `invalid` for an unusable path.
    static Result<boost::json::object> hookEntry(const QString& credentialPath,
                                                 const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The older entry form (token among curl's arguments): recognised and removed, never written.
    static boost::json::object legacyHookEntry(const QString& token,
                                               const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // Written by this system, for any credential file (or, in the older form, any token).
    static bool isOwnEntry(const boost::json::object& entry,
                           const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The group without its own entries; none when only own entries were in it.
    static std::optional<boost::json::object> removingOwnEntries(
        const boost::json::object& group, const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // The fifteen installed hook events, in order.
    static const QStringList& installedHookEvents();

    // The Claude editor for the configuration dispatcher.
    static AgentActivityConfiguration::ClaudeConfigurationWriter configurationWriter(
        const AgentHookEnvironment& environment = AgentHookEnvironment::current());
};

} // namespace velmora
