#pragma once

// Installing activity hooks into the configuration files of the agent tools, and removing them
// again, without ever damaging a user's file.
//
// A hook never carries its bearer token. Each installation's token lives in an owner-only file in
// the application's data folder (see HookCredentialFile); the installed commands hand that file to
// curl ("--header @<file>") and the generated scripts read it when they post. What marks an entry
// as ours is the exact form of the command around the credential file's path, so entries are
// recognised, refreshed and removed without knowing any token.

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace boost::json {
class object;
class value;
} // namespace boost::json

namespace velmora {

class RedactedString;
struct VelmoraAccountError;
namespace json {
struct ParseError;
}

// The failures every hook installer and configuration editor shares, in this order.
enum class AgentActivityConfigurationFailure {
    invalid,
    disabled,
    tooLarge,
    changed,
    existingPlugin,
    editedOwned,
    unsupportedFormat,
    persistence,
    selectedFileName,
    containingFolder,
};

// One error of hook set-up: a set-up failure, or an error passed on from below (the file system,
// the JSON reader, the QA location check, the Claude settings editors). Two errors are equal when
// their domain and code are; the message is the user-facing (localized) text.
struct AgentConfigurationError {
    enum class Domain {
        setup,            // code: an AgentActivityConfigurationFailure
        system,           // code: errno
        json,             // code: 0; the reader's message
        location,         // the QA location check; code 0
        claudeSettings,   // code: a ClaudeHookConfiguration error
        claudeStatusLine, // code: a ClaudeStatusLineConfiguration error
    };

    Domain domain = Domain::setup;
    int code = 0;
    QString message;

    static AgentConfigurationError failure(AgentActivityConfigurationFailure failure);
    static AgentConfigurationError system(const PlatformError& error);
    // A POSIX error for an error number; EIO when the number is not a known POSIX code.
    static AgentConfigurationError posix(int error, const QString& context = {});
    static AgentConfigurationError parse(const json::ParseError& error);
    static AgentConfigurationError location(const VelmoraAccountError& error);

    // The set-up failure this error is, if it is one.
    std::optional<AgentActivityConfigurationFailure> setupFailure() const;
    bool is(AgentActivityConfigurationFailure failure) const { return setupFailure() == failure; }

    bool operator==(const AgentConfigurationError& other) const
    {
        return domain == other.domain && code == other.code;
    }
};

// The operations of hook set-up. It has no instances.
class AgentActivityConfiguration {
public:
    AgentActivityConfiguration() = delete;

    using Failure = AgentActivityConfigurationFailure;
    template <class T>
    using Result = Expected<T, AgentConfigurationError>;
    using Files = QMap<QString, QByteArray>;

    // A configuration file, or a rewritten text, of exactly this size is accepted; one byte more is not.
    static constexpr qint64 kMaxConfigurationBytes = 1'048'576;

    // The localized message of a failure.
    static QString errorDescription(Failure failure);

    // ---- Configuration files of other programs ----

    // The bytes of a regular file of the current user of at most 1 MiB, opened without following a
    // symbolic link and without blocking; empty when nothing exists at the path. A link, anything
    // but a regular file, or a file of another user is `invalid`; a larger file `tooLarge`.
    static Result<QByteArray> readConfigurationFile(const QString& path);

    // Replaces the file through a temporary sibling ".velmora-<UUID>" that takes over the target's
    // owner, permission bits and extended attributes (0600 for a new file), and that is renamed
    // into place only after the target's existence, bytes (`expecting`, empty for no file) and
    // permission bits were found unchanged; otherwise `changed`. Temporary siblings that an
    // interrupted replacement left in the folder are removed first.
    static Result<void> replaceConfigurationFile(const QString& path, const QByteArray& bytes,
                                                 const QByteArray& expecting);

    // Deletes the file when it still holds exactly `expecting` (a removal that left nothing of the
    // user's in a file this system created); otherwise `changed` and the file stays.
    static Result<void> removeConfigurationFile(const QString& path, const QByteArray& expecting);

    // The form of a JSON file written whole: pretty-printed, keys sorted, "/" not escaped, one
    // final line feed. The same value always gives the same bytes.
    static Result<QByteArray> serializedDocument(const boost::json::value& value);

    // ---- Hook command and endpoint ----

    // "http://127.0.0.1:<agent port>/v1/agents/<identifier>/hooks".
    static QString hookURL(AgentActivityIntegration integration,
                           const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // The shell command of a hook: posts its standard input to the hook URL with the header line of
    // the credential file, within a second, once more a second later when the connection was
    // refused (the listener restarting), never again after a post that timed out (its request may
    // still be served). Only Antigravity's commands carry an event name (one of its events).
    // `invalid` for an unusable credential path or a wrong event name.
    static Result<QString> hookCommand(AgentActivityIntegration integration, const std::optional<QString>& event,
                                       const QString& credentialPath,
                                       const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // An entry {"type": "command", "command": <the hook command, no event, for the credential file
    // the command names>}; other members are not looked at.
    static bool isOwnedHookEntry(const boost::json::object& entry, AgentActivityIntegration integration,
                                 const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // The text with every command of the form installed before the retry in the current form: what
    // an installer compares with what it would write, so that it recognises (and refreshes or
    // removes) its entries of either form.
    static QString inCurrentCommandForm(QString text);

    // The credential file named by the first "--header @" of a command text, when it is a usable path.
    static std::optional<QString> installedCredentialPath(QStringView text);

    // An absolute path without control characters.
    static bool isUsableCredentialPath(QStringView path);
    // Exactly 64 ASCII hexadecimal digits.
    static bool isUsableToken(QStringView token);
    // The text as one single-quoted shell word.
    static QString shellQuoted(QStringView text);

    // ---- JSON hook installer (Qwen, TRAE, CodeBuddy, Qoder) and the dispatcher ----

    // The file's bytes (empty when it does not exist) with exactly one own entry per supported event
    // (with a credential path) or none (without). The very bytes given when nothing changes; none
    // when a removal leaves nothing of the user's in a file this system created (`createdFile`,
    // as the installation ledger records it) and wrote whole: it is then deleted. Every other byte
    // of the user's file stays as it was, and a user's file keeps existing.
    static Result<QByteArray> updatedJSONHooks(const QByteArray& bytes, AgentActivityIntegration integration,
                                               const std::optional<QString>& credentialPath,
                                               const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                               bool createdFile = false);

    // A group without its own entries; none when the group should disappear.
    static std::optional<boost::json::object> removingOwnedEntries(
        const boost::json::object& group, AgentActivityIntegration integration,
        const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // Installs (with a token) or removes the hooks of Claude, given the folder of its settings file;
    // with an installation id the hooks and the status line read that installation's own credential
    // file, without one the shared file.
    // `createdFile`: the ledger records that this system created the settings file (a removal that
    // leaves nothing of the user's in it may then delete it).
    using ClaudeConfigurationWriter = std::function<Result<void>(
        const QString& claudeFolder, const std::optional<RedactedString>& token, const QString& installationId,
        bool createdFile)>;

    // Installs or refreshes (with a token) or removes (without) the hooks of one integration in the
    // chosen file (for Claude its settings file, for OpenCode the plug-in file, for MiniMax the
    // local plug-in directory). With a token the credential file is stored first: the
    // installation's own when `installationId` names one, else the integration's shared file.
    // Claude goes through `claudeWriter`, which the Claude integration supplies. A removal deletes
    // a file that holds nothing else only when `createdFile` (the ledger's record that this system
    // created it).
    static Result<void> writeConfiguration(const QString& path, AgentActivityIntegration integration,
                                           const std::optional<RedactedString>& token,
                                           const ClaudeConfigurationWriter& claudeWriter = {},
                                           const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                           const QString& installationId = {}, bool createdFile = false);

    // ---- TOML hook installer (Kimi) ----

    static QString hookBlockBeginMarker(const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    static QString hookBlockEndMarker(const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // The block of "[[hooks]]" tables between the two markers, without a final line feed.
    static Result<QString> tomlHookBlock(const QString& credentialPath, const std::optional<QString>& previousEmptyHooks,
                                         const QStringList& events,
                                         const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // Succeeds when the text lies in the TOML subset after which an appended array of tables is
    // well-formed; `unsupportedFormat` otherwise.
    static Result<void> validateTOMLSubset(QStringView text);

    // Installs or refreshes (with a credential path) or removes (without) the own block of Kimi's
    // config.toml. The very bytes given when nothing changes.
    static Result<QByteArray> updatedKimiConfiguration(const QByteArray& bytes,
                                                       const std::optional<QString>& credentialPath,
                                                       const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // ---- Plug-in package installer (MiniMax) ----

    // The five files of the package, by relative path.
    static Result<Files> pluginPackageFiles(const QString& credentialPath,
                                            const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // Installs or replaces the package in the chosen directory (with a credential path), or empties
    // its hook table (without).
    static Result<void> installPluginPackage(const QString& directory, const std::optional<QString>& credentialPath,
                                             const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // Deletes a folder only when it is a package, or the remains of one, written by this installer.
    static Result<void> removeOwnedPluginPackage(const QString& path,
                                                 const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // ---- Cursor and Antigravity ----

    // The own Antigravity group for a credential file (without "enabled").
    static Result<boost::json::object> antigravityHookGroup(
        const QString& credentialPath, const AgentHookEnvironment& environment = AgentHookEnvironment::current());

    // As updatedJSONHooks: none only for a removal from a file this system created (`createdFile`).
    static Result<QByteArray> installCursorHooks(const QByteArray& bytes, const std::optional<QString>& credentialPath,
                                                 const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                                 bool createdFile = false);
    static Result<QByteArray> installAntigravityHooks(const QByteArray& bytes,
                                                      const std::optional<QString>& credentialPath,
                                                      const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                                      bool createdFile = false);

    // ---- OpenCode plug-in ----

    // The generated module for a credential file.
    static Result<QByteArray> openCodePluginSource(const QString& credentialPath,
                                                   const AgentHookEnvironment& environment = AgentHookEnvironment::current());
    // The credential file a generated module reads, when its text names one.
    static std::optional<QString> openCodeCredentialPath(QStringView source);
    static Result<void> installOpenCodePlugin(const QString& file, const std::optional<QString>& credentialPath,
                                              const AgentHookEnvironment& environment = AgentHookEnvironment::current());
};

} // namespace velmora
