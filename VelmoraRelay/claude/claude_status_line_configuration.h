#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include <QString>

#include <optional>

namespace boost::json {
class object;
class value;
} // namespace boost::json

namespace velmora {

class RedactedString;

// The Claude Code status-line callback: the settings member "statusLine" becomes a command of ours
// that forwards Claude's status document to the Claude listener's usage endpoint and then prints
// the status line the user had before, by running the previous command on the same input. The
// previous member is saved in the command's first line, so that removal restores it exactly and
// an edited or damaged installation is recognised and never overwritten.
//
// The command reads its bearer credential from the Claude credential file ("--header @<file>");
// neither the settings file nor the command line carries the token.
//
// Operations on the parsed settings object only; the Claude hook configuration reads and writes
// the file. Those that change the object change only "statusLine", and only when they succeed.
class ClaudeStatusLineConfiguration {
public:
    ClaudeStatusLineConfiguration() = delete;

    enum class ConfigurationError {
        unsupportedStatusLine,
        damagedBackup,
        editedCallback,
    };
    static QString errorDescription(ConfigurationError error);
    static AgentConfigurationError error(ConfigurationError error);

    template <class T>
    using Result = Expected<T, AgentConfigurationError>;

    // Installs or refreshes the forwarding command for a credential file. `invalid` for an
    // unusable credential path.
    static Result<void> install(boost::json::object& settings, const QString& credentialPath,
                                const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // Puts the saved status line back; nothing when the command is not installed.
    static Result<void> remove(boost::json::object& settings,
                               const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // "statusLine" is an object whose "command" starts with the marker (nothing else is examined).
    static bool isInstalled(const boost::json::object& settings);
    // None when not installed; the saved previous status line (null or an object) when installed
    // and intact; `damagedBackup` or `editedCallback` when installed but damaged or edited.
    static Result<std::optional<boost::json::value>> savedStatusLine(
        const boost::json::object& settings, const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The credential file an intact installation reads, else none.
    static Result<std::optional<QString>> installedCredentialPath(
        const boost::json::object& settings, const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The token of an intact installation, read from its credential file; none when there is no
    // installation or its credential file holds no usable token.
    static Result<std::optional<RedactedString>> installedToken(
        const boost::json::object& settings, const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The five-line command for a previous status line and a credential file.
    static Result<QString> command(const boost::json::value& previous, const QString& credentialPath,
                                   const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // "# velmora-statusline-v1:".
    static QString marker();
};

} // namespace velmora
