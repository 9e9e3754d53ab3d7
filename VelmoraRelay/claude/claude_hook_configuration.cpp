#include "VelmoraRelay/claude/claude_hook_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/claude/claude_status_line_configuration.h"
#include "VelmoraRelay/claude/claude_usage_plugin_configuration.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/velmora_account_error.h"

#include <boost/json.hpp>

#include <QUrl>

#include <algorithm>
#include <set>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

const QLatin1String kBearer("Authorization: Bearer ");

Unexpected<AgentConfigurationError> failWith(ClaudeHookConfiguration::ConfigurationError error)
{
    return unexpected(ClaudeHookConfiguration::error(error));
}

QString settingsFileOf(const QString& claudeFolder)
{
    return claudeFolder + QStringLiteral("/settings.json");
}

// The entry's command and arguments as one text: the command, a space, the arguments joined by spaces.
QString commandText(const boost::json::object& entry)
{
    QString text = stringMember(entry, "command").value_or(QString());
    text += QLatin1Char(' ');
    if (const auto* args = entry.if_contains("args"); args && args->is_array()) {
        QStringList parts;
        for (const auto& arg : args->get_array()) {
            if (!arg.is_string())
                return text;
            parts << toQString(arg.get_string());
        }
        text += parts.join(QLatin1Char(' '));
    }
    return text;
}

bool refersToEndpoint(const boost::json::object& entry, const QString& url)
{
    if (const std::optional<QString> command = stringMember(entry, "command"); command && command->contains(url))
        return true;
    if (const auto* args = entry.if_contains("args"); args && args->is_array()) {
        const auto& list = args->get_array();
        const bool allStrings = std::all_of(list.begin(), list.end(), [](const auto& a) { return a.is_string(); });
        if (allStrings) {
            for (const auto& arg : list) {
                if (toQString(arg.get_string()) == url)
                    return true;
            }
        }
    }
    return false;
}

bool hasUsableHooks(const boost::json::object& group)
{
    const auto* hooks = group.if_contains("hooks");
    return hooks && isArrayOfObjects(*hooks);
}

} // namespace

QString ClaudeHookConfiguration::errorDescription(ConfigurationError error)
{
    switch (error) {
    case ConfigurationError::invalidSettings:
        return localizedText(u"Claude settings.json is not a valid JSON object. Velmora left it unchanged.");
    case ConfigurationError::settingsTooLarge:
        return localizedText(
            u"Claude settings.json is larger than Velmora’s 1 MiB safety limit. Velmora left it unchanged.");
    case ConfigurationError::hooksDisabled:
        return localizedText(u"Claude Code hooks are disabled in settings. Re-enable hooks before connecting Velmora.");
    case ConfigurationError::managedHooksOnly:
        return localizedText(
            u"Claude Code allows only administrator-managed hooks. Velmora left settings unchanged.");
    case ConfigurationError::commentsUnreadable:
        return localizedText(
            u"Claude Code cannot read comments or trailing commas in settings.json, so its hooks would never run. Remove them from the file, then try again. Velmora left it unchanged.");
    }
    return {};
}

AgentConfigurationError ClaudeHookConfiguration::error(ConfigurationError error)
{
    return {AgentConfigurationError::Domain::claudeSettings, int(error), errorDescription(error)};
}

const QStringList& ClaudeHookConfiguration::installedHookEvents()
{
    static const QStringList events{
        QStringLiteral("SessionStart"),       QStringLiteral("UserPromptSubmit"), QStringLiteral("PreToolUse"),
        QStringLiteral("PostToolUse"),        QStringLiteral("PostToolUseFailure"), QStringLiteral("PermissionRequest"),
        QStringLiteral("PermissionDenied"),   QStringLiteral("Elicitation"),      QStringLiteral("ElicitationResult"),
        QStringLiteral("Notification"),       QStringLiteral("TaskCompleted"),    QStringLiteral("Stop"),
        QStringLiteral("StopFailure"),        QStringLiteral("SessionEnd"),       QStringLiteral("CwdChanged"),
    };
    return events;
}

QString ClaudeHookConfiguration::hookURL(const AgentHookEnvironment& environment)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(environment.claudeHookPort) +
           QStringLiteral("/v1/claude/hooks");
}

namespace {

// The own entry for a credential file. A refused connection (the listener is not up yet, as while
// the application starts again) is tried once more a second later: that try ends well within
// Claude's 2 s for the hook, which Claude runs without waiting for it. The entries written before
// had no retry.
boost::json::object commandEntry(const QString& credentialPath, const QString& url, bool retriesRefusal)
{
    const QString command =
        QStringLiteral("/usr/bin/curl --disable --silent --noproxy '*' --connect-timeout 1 --max-time 1 ")
        + (retriesRefusal ? QStringLiteral("--retry 1 --retry-connrefused --retry-max-time 1 ") : QString())
        + QStringLiteral("--output /dev/null --request POST --header 'Content-Type: application/json' --header @")
        + AgentActivityConfiguration::shellQuoted(credentialPath) + QStringLiteral(" --data-binary @- '") + url
        + QStringLiteral("' 2>/dev/null || true");
    return boost::json::object{{"type", "command"}, {"command", toStd(command)}, {"timeout", 2}, {"async", true}};
}

} // namespace

ClaudeHookConfiguration::Result<boost::json::object> ClaudeHookConfiguration::hookEntry(
    const QString& credentialPath, const AgentHookEnvironment& environment)
{
    if (!AgentActivityConfiguration::isUsableCredentialPath(credentialPath))
        return fail(Failure::invalid);
    return commandEntry(credentialPath, hookURL(environment), true);
}

boost::json::object ClaudeHookConfiguration::legacyHookEntry(const QString& token, const AgentHookEnvironment& environment)
{
    boost::json::array args{"--silent", "--max-time", "1", "--output", "/dev/null", "--request", "POST", "--header",
                            "Content-Type: application/json", "--header"};
    args.emplace_back(toStd(kBearer + token));
    args.emplace_back("--data-binary");
    args.emplace_back("@-");
    args.emplace_back(toStd(hookURL(environment)));
    return boost::json::object{
        {"type", "command"}, {"command", "/usr/bin/curl"}, {"args", std::move(args)}, {"timeout", 2}, {"async", true}};
}

bool ClaudeHookConfiguration::isOwnEntry(const boost::json::object& entry, const AgentHookEnvironment& environment)
{
    const QString text = commandText(entry);
    if (const std::optional<QString> path = AgentActivityConfiguration::installedCredentialPath(text)) {
        for (bool retriesRefusal : {true, false}) {
            if (jsonEqual(boost::json::value(entry),
                          boost::json::value(commandEntry(*path, hookURL(environment), retriesRefusal))))
                return true;
        }
    }
    const qsizetype bearer = text.indexOf(kBearer);
    if (bearer >= 0) {
        const QString token = text.mid(bearer + kBearer.size(), 64);
        if (AgentActivityConfiguration::isUsableToken(token)
            && jsonEqual(boost::json::value(entry), boost::json::value(legacyHookEntry(token, environment))))
            return true;
    }
    return false;
}

std::optional<boost::json::object> ClaudeHookConfiguration::removingOwnEntries(const boost::json::object& group,
                                                                              const AgentHookEnvironment& environment)
{
    if (group.empty() || !hasUsableHooks(group))
        return group;
    const auto& entries = group.at("hooks").get_array();
    boost::json::array kept;
    bool removedAny = false;
    for (const auto& entry : entries) {
        if (isOwnEntry(entry.get_object(), environment))
            removedAny = true;
        else
            kept.push_back(entry);
    }
    if (!removedAny)
        return group;
    if (kept.empty())
        return std::nullopt;
    boost::json::object result = group;
    result["hooks"] = std::move(kept);
    return result;
}

ClaudeHookConfiguration::Result<void> ClaudeHookConfiguration::install(const QString& claudeFolder,
                                                                       const RedactedString& token,
                                                                       const AgentHookEnvironment& environment,
                                                                       const QString& installationId)
{
    if (!AgentActivityConfiguration::isUsableToken(token.reveal()))
        return failWith(ConfigurationError::invalidSettings);
    return configure(claudeFolder, token, environment, installationId);
}

ClaudeHookConfiguration::Result<void> ClaudeHookConfiguration::configure(const QString& claudeFolder,
                                                                         const std::optional<RedactedString>& token,
                                                                         const AgentHookEnvironment& environment,
                                                                         const QString& installationId, bool createdFile)
{
    if (token && !AgentActivityConfiguration::isUsableToken(token->reveal()))
        return failWith(ConfigurationError::invalidSettings);
    if (auto allowed =
            VelmoraQAConfiguration::validateProviderLocation(environment.qa, QUrl::fromLocalFile(claudeFolder));
        !allowed)
        return unexpected(AgentConfigurationError::location(allowed.error()));

    const QString settingsFile = settingsFileOf(claudeFolder);
    if (!token) {
        auto status = pathStatus(settingsFile);
        if (!status)
            return unexpected(AgentConfigurationError::system(status.error()));
        if (!status->exists) {
            // Nothing of ours is in a missing file, but a removal stopped half-way may have left
            // part of the plug-in folder, and Claude Code its record of our marketplace.
            boost::json::object none;
            auto change = ClaudeUsagePluginConfiguration::plan(claudeFolder, std::nullopt, none, environment);
            if (!change)
                return unexpected(change.error());
            if (auto applied = change->apply([] { return Result<void>(); }); !applied)
                return applied;
            return ClaudeUsagePluginConfiguration::forgetKnownMarketplace(claudeFolder, environment);
        }
    }

    // Staging folders of the usage plug-in that an interrupted edit left behind.
    if (auto cleaned = removeAbandonedTemporaries(claudeFolder, QStringLiteral(".velmora-usage-"), true); !cleaned)
        return unexpected(AgentConfigurationError::system(cleaned.error()));

    auto prior = AgentActivityConfiguration::readConfigurationFile(settingsFile);
    if (!prior)
        return unexpected(prior.error());
    auto file = parseJSONCFile(*prior);
    if (!file)
        return unexpected(file.error());
    // Claude Code reads its settings as strict JSON and ignores a file with comments or trailing
    // commas altogether: hooks installed there would never run. Removal still works on such a file.
    if (token && (!file->document.comments().isEmpty() || file->document.hasTrailingCommas()))
        return failWith(ConfigurationError::commentsUnreadable);
    const boost::json::object& original = file->root;
    boost::json::object settings = original;

    if (token) {
        if (isTruthy(settings.if_contains("disableAllHooks")))
            return failWith(ConfigurationError::hooksDisabled);
        if (isTruthy(settings.if_contains("allowManagedHooksOnly")))
            return failWith(ConfigurationError::managedHooksOnly);
    }

    boost::json::object hooks;
    if (const auto* present = settings.if_contains("hooks")) {
        if (!present->is_object())
            return failWith(ConfigurationError::invalidSettings);
        hooks = present->get_object();
    }

    // The credential file's place follows from the installation; the file itself is written only
    // when the settings are.
    const QString credentialPath = installationId.isEmpty()
                                       ? environment.credentialPath(AgentActivityIntegration::claude)
                                       : environment.credentialPath(AgentActivityIntegration::claude, installationId);
    if (token && credentialPath.isEmpty())
        return failWith(ConfigurationError::invalidSettings);
    std::optional<boost::json::object> ownEntry;
    if (token) {
        auto entry = hookEntry(credentialPath, environment);
        if (!entry)
            return unexpected(entry.error());
        ownEntry = *entry;
    }

    const QString url = hookURL(environment);
    std::set<std::string> events;
    for (const auto& member : hooks)
        events.insert(std::string(member.key()));
    for (const QString& event : installedHookEvents())
        events.insert(toStd(event));

    for (const std::string& event : events) {
        boost::json::array groups;
        if (const auto* value = hooks.if_contains(event)) {
            if (!isArrayOfObjects(*value))
                return failWith(ConfigurationError::invalidSettings);
            groups = value->get_array();
        }
        boost::json::array rebuilt;
        for (const auto& element : groups) {
            const auto& group = element.get_object();
            if (group.empty() || !hasUsableHooks(group))
                return failWith(ConfigurationError::invalidSettings);
            const auto& entries = group.at("hooks").get_array();
            bool allOwn = !entries.empty();
            for (const auto& value : entries) {
                const auto& entry = value.get_object();
                const bool own = isOwnEntry(entry, environment);
                if (!own && refersToEndpoint(entry, url))
                    return fail(Failure::editedOwned);
                allOwn = allOwn && own;
            }
            if (allOwn && !(group.size() == 1 && group.contains("hooks")))
                return fail(Failure::editedOwned);
            if (auto kept = removingOwnEntries(group, environment))
                rebuilt.push_back(std::move(*kept));
        }
        if (ownEntry && installedHookEvents().contains(toQString(event)))
            rebuilt.push_back(boost::json::object{{"hooks", boost::json::array{*ownEntry}}});
        if (rebuilt.empty())
            hooks.erase(event);
        else
            hooks[event] = std::move(rebuilt);
    }
    const auto* originalHooks = original.if_contains("hooks");
    // A removal that empties the hooks takes the member away again (it was added with ours).
    if (!token && hooks.empty() && (!originalHooks || !originalHooks->get_object().empty()))
        settings.erase("hooks");
    else
        settings["hooks"] = std::move(hooks);

    if (token) {
        if (auto installed = ClaudeStatusLineConfiguration::install(settings, credentialPath, environment); !installed)
            return installed;
    } else if (auto removed = ClaudeStatusLineConfiguration::remove(settings, environment); !removed) {
        return removed;
    }

    auto change = ClaudeUsagePluginConfiguration::plan(claudeFolder, token, settings, environment);
    if (!change)
        return unexpected(change.error());

    Result<QByteArray> bytes = QByteArray();
    if (!prior->isEmpty() && jsonEqual(boost::json::value(settings), boost::json::value(original))) {
        // Nothing of ours changes: the file keeps its bytes, whatever its layout.
        bytes = *prior;
    } else if (!token && createdFile && holdsNothingOfTheUser(*file, settings, {})) {
        // A file this system created and that holds nothing else goes again.
        bytes = QByteArray();
    } else {
        bytes = writeJSONCFile(*file, settings,
                               {QStringLiteral("hooks"), QStringLiteral("statusLine"),
                                QStringLiteral("extraKnownMarketplaces"), QStringLiteral("enabledPlugins")});
    }
    if (!bytes)
        return unexpected(bytes.error());
    if (bytes->size() > AgentActivityConfiguration::kMaxConfigurationBytes)
        return failWith(ConfigurationError::settingsTooLarge);

    const QByteArray& priorBytes = *prior;
    const QByteArray& newBytes = *bytes;
    auto applied = change->apply([&]() -> Result<void> {
        if (token) {
            auto stored = installationId.isEmpty()
                              ? HookCredentialFile::store(AgentActivityIntegration::claude, *token, environment)
                              : HookCredentialFile::store(AgentActivityIntegration::claude, installationId, *token,
                                                          environment);
            if (!stored)
                return unexpected(stored.error());
        }
        if (newBytes == priorBytes)
            return {};
        if (newBytes.isEmpty())
            return AgentActivityConfiguration::removeConfigurationFile(settingsFile, priorBytes);
        return AgentActivityConfiguration::replaceConfigurationFile(settingsFile, newBytes, priorBytes);
    });
    if (!applied || token)
        return applied;
    // Claude Code keeps a record of the marketplace after its settings entry is gone.
    return ClaudeUsagePluginConfiguration::forgetKnownMarketplace(claudeFolder, environment);
}

ClaudeHookConfiguration::Result<boost::json::object> ClaudeHookConfiguration::readSettings(const QString& settingsFile)
{
    auto status = pathStatus(settingsFile);
    if (!status)
        return unexpected(AgentConfigurationError::system(status.error()));
    if (!status->exists)
        return boost::json::object();
    auto bytes = AgentActivityConfiguration::readConfigurationFile(settingsFile);
    if (!bytes)
        return unexpected(bytes.error());
    if (bytes->size() > AgentActivityConfiguration::kMaxConfigurationBytes)
        return failWith(ConfigurationError::settingsTooLarge);
    auto document = JSONCDocument::parse(*bytes);
    if (!document)
        return failWith(ConfigurationError::invalidSettings);
    json::ParseOptions strict;
    strict.allowFragments = false;
    auto parsed = json::parse(document->sanitized(), strict);
    if (!parsed || !parsed->is_object())
        return failWith(ConfigurationError::invalidSettings);
    return parsed->get_object();
}

ClaudeHookConfiguration::Result<bool> ClaudeHookConfiguration::isInstalled(const QString& claudeFolder,
                                                                           const AgentHookEnvironment& environment)
{
    auto settings = readSettings(settingsFileOf(claudeFolder));
    if (!settings)
        return unexpected(settings.error());
    if (ClaudeUsagePluginConfiguration::isPresent(claudeFolder, *settings, environment))
        return true;
    if (ClaudeStatusLineConfiguration::isInstalled(*settings))
        return true;
    const auto* hooks = settings->if_contains("hooks");
    if (!hooks || !hooks->is_object())
        return false;
    const QString url = hookURL(environment);
    for (const auto& event : hooks->get_object()) {
        if (!isArrayOfObjects(event.value()))
            continue;
        for (const auto& group : event.value().get_array()) {
            if (!hasUsableHooks(group.get_object()))
                continue;
            for (const auto& entry : group.get_object().at("hooks").get_array()) {
                if (!entry.get_object().empty() && refersToEndpoint(entry.get_object(), url))
                    return true;
            }
        }
    }
    return false;
}

bool ClaudeHookConfiguration::hasInstalledCallbacks(const QString& claudeFolder, const AgentHookEnvironment& environment)
{
    auto settings = readSettings(settingsFileOf(claudeFolder));
    if (!settings)
        return false;
    const auto* hooks = settings->if_contains("hooks");
    if (!hooks || !hooks->is_object())
        return false;
    auto saved = ClaudeStatusLineConfiguration::savedStatusLine(*settings, environment);
    if (!saved || !*saved)
        return false;
    for (const char* event : {"UserPromptSubmit", "Stop"}) {
        const auto* groups = hooks->get_object().if_contains(event);
        if (!groups || !isArrayOfObjects(*groups))
            return false;
        bool found = false;
        for (const auto& group : groups->get_array()) {
            if (!hasUsableHooks(group.get_object()))
                continue;
            for (const auto& entry : group.get_object().at("hooks").get_array()) {
                if (isOwnEntry(entry.get_object(), environment))
                    found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

AgentActivityConfiguration::ClaudeConfigurationWriter ClaudeHookConfiguration::configurationWriter(
    const AgentHookEnvironment& environment)
{
    return [environment](const QString& claudeFolder, const std::optional<RedactedString>& token,
                         const QString& installationId, bool createdFile) -> Result<void> {
        if (token)
            return install(claudeFolder, *token, environment, installationId);
        return configure(claudeFolder, std::nullopt, environment, {}, createdFile);
    };
}

} // namespace velmora
