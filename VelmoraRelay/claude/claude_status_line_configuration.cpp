#include "VelmoraRelay/claude/claude_status_line_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <boost/json.hpp>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

const QLatin1String kMarker("# velmora-statusline-v1:");

Unexpected<AgentConfigurationError> failWith(ClaudeStatusLineConfiguration::ConfigurationError error)
{
    return unexpected(ClaudeStatusLineConfiguration::error(error));
}

// The command of an object member "statusLine" that starts with the marker.
std::optional<QString> installedCommand(const boost::json::object& settings)
{
    const auto* statusLine = settings.if_contains("statusLine");
    if (!statusLine || !statusLine->is_object())
        return std::nullopt;
    const std::optional<QString> command = stringMember(statusLine->get_object(), "command");
    if (!command || !command->startsWith(kMarker))
        return std::nullopt;
    return command;
}

bool isCommandStatusLine(const boost::json::value& value)
{
    return value.is_object() && stringMember(value.get_object(), "type") == QStringLiteral("command")
           && stringMember(value.get_object(), "command").has_value();
}

} // namespace

QString ClaudeStatusLineConfiguration::marker()
{
    return kMarker;
}

QString ClaudeStatusLineConfiguration::errorDescription(ConfigurationError error)
{
    switch (error) {
    case ConfigurationError::unsupportedStatusLine:
        return localizedText(u"Claude’s status line has an unsupported configuration. Velmora left settings unchanged.");
    case ConfigurationError::damagedBackup:
        return localizedText(u"Velmora’s saved status-line configuration is damaged. Restore your Claude status line before reconnecting. Settings were left unchanged.");
    case ConfigurationError::editedCallback:
        return localizedText(u"Velmora’s Claude status-line command was edited. Review that command before reconnecting or removing it; settings were left unchanged.");
    }
    return {};
}

AgentConfigurationError ClaudeStatusLineConfiguration::error(ConfigurationError error)
{
    return {AgentConfigurationError::Domain::claudeStatusLine, int(error), errorDescription(error)};
}

ClaudeStatusLineConfiguration::Result<QString> ClaudeStatusLineConfiguration::command(
    const boost::json::value& previous, const QString& credentialPath, const AgentHookEnvironment& environment)
{
    if (!AgentActivityConfiguration::isUsableCredentialPath(credentialPath))
        return fail(Failure::invalid);
    json::WriteOptions saved;
    saved.sortedKeys = true;
    saved.escapeSlash = true;
    auto serialized = json::write(previous, saved);
    if (!serialized)
        return unexpected(AgentConfigurationError::system(serialized.error()));

    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(environment.claudeUsagePort) +
                        QStringLiteral("/v1/claude/usage");
    QStringList lines;
    lines << kMarker + QString::fromLatin1(base64Encode(*serialized));
    lines << QStringLiteral("velmora_input=$(/bin/cat; /usr/bin/printf '.')");
    lines << QStringLiteral("velmora_input=${velmora_input%.}");
    lines << QStringLiteral("/usr/bin/printf '%s' \"$velmora_input\" | /usr/bin/curl --disable --silent --noproxy '*' "
                            "--connect-timeout 1 --max-time 1 --output /dev/null --request POST "
                            "--header 'Content-Type: application/json' --header @")
                 + AgentActivityConfiguration::shellQuoted(credentialPath) + QStringLiteral(" --data-binary @- ")
                 + AgentActivityConfiguration::shellQuoted(url) + QStringLiteral(" 2>/dev/null || :");
    if (previous.is_object()) {
        if (const std::optional<QString> user = stringMember(previous.get_object(), "command")) {
            lines << QStringLiteral("/usr/bin/printf '%s' \"$velmora_input\" | /bin/sh -c ")
                         + AgentActivityConfiguration::shellQuoted(*user);
            return lines.join(QLatin1Char('\n'));
        }
    }
    lines << QStringLiteral("/usr/bin/printf 'Velmora'");
    return lines.join(QLatin1Char('\n'));
}

bool ClaudeStatusLineConfiguration::isInstalled(const boost::json::object& settings)
{
    return installedCommand(settings).has_value();
}

ClaudeStatusLineConfiguration::Result<std::optional<boost::json::value>> ClaudeStatusLineConfiguration::savedStatusLine(
    const boost::json::object& settings, const AgentHookEnvironment& environment)
{
    const std::optional<QString> installed = installedCommand(settings);
    if (!installed)
        return std::optional<boost::json::value>();

    qsizetype lineEnd = installed->indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        lineEnd = installed->size();
    const QStringView encoded = QStringView(*installed).sliced(kMarker.size(), lineEnd - kMarker.size());
    const std::optional<QByteArray> decoded = base64DecodeStrict(encoded);
    if (!decoded)
        return failWith(ConfigurationError::damagedBackup);
    auto value = json::parse(*decoded);
    if (!value)
        return failWith(ConfigurationError::damagedBackup);
    if (!value->is_null() && !(value->is_object() && stringMember(value->get_object(), "command")))
        return failWith(ConfigurationError::damagedBackup);

    const std::optional<QString> credentialPath = AgentActivityConfiguration::installedCredentialPath(*installed);
    if (!credentialPath)
        return failWith(ConfigurationError::editedCallback);
    auto expected = command(*value, *credentialPath, environment);
    if (!expected)
        return unexpected(expected.error());
    if (*expected != *installed)
        return failWith(ConfigurationError::editedCallback);
    return std::optional<boost::json::value>(std::move(*value));
}

ClaudeStatusLineConfiguration::Result<std::optional<QString>> ClaudeStatusLineConfiguration::installedCredentialPath(
    const boost::json::object& settings, const AgentHookEnvironment& environment)
{
    auto saved = savedStatusLine(settings, environment);
    if (!saved)
        return unexpected(saved.error());
    if (!*saved)
        return std::optional<QString>();
    return AgentActivityConfiguration::installedCredentialPath(*installedCommand(settings));
}

ClaudeStatusLineConfiguration::Result<std::optional<RedactedString>> ClaudeStatusLineConfiguration::installedToken(
    const boost::json::object& settings, const AgentHookEnvironment& environment)
{
    auto path = installedCredentialPath(settings, environment);
    if (!path)
        return unexpected(path.error());
    if (!*path)
        return std::optional<RedactedString>();
    return HookCredentialFile::readToken(**path);
}

ClaudeStatusLineConfiguration::Result<void> ClaudeStatusLineConfiguration::install(
    boost::json::object& settings, const QString& credentialPath, const AgentHookEnvironment& environment)
{
    if (!AgentActivityConfiguration::isUsableCredentialPath(credentialPath))
        return fail(Failure::invalid);
    auto saved = savedStatusLine(settings, environment);
    if (!saved)
        return unexpected(saved.error());

    boost::json::value previous = nullptr;
    if (*saved)
        previous = **saved;
    else if (const auto* current = settings.if_contains("statusLine"))
        previous = *current;
    if (!previous.is_null() && !isCommandStatusLine(previous))
        return failWith(ConfigurationError::unsupportedStatusLine);

    auto built = command(previous, credentialPath, environment);
    if (!built)
        return unexpected(built.error());

    boost::json::object member;
    if (const auto* current = settings.if_contains("statusLine"); current && current->is_object())
        member = current->get_object();
    member["type"] = "command";
    member["command"] = toStd(*built);
    settings["statusLine"] = std::move(member);
    return {};
}

ClaudeStatusLineConfiguration::Result<void> ClaudeStatusLineConfiguration::remove(
    boost::json::object& settings, const AgentHookEnvironment& environment)
{
    auto saved = savedStatusLine(settings, environment);
    if (!saved)
        return unexpected(saved.error());
    if (!*saved)
        return {};
    const boost::json::value& previous = **saved;
    if (previous.is_null()) {
        settings.erase("statusLine");
        return {};
    }
    boost::json::object member = settings.at("statusLine").get_object();
    for (const char* key : {"type", "command"}) {
        if (const auto* value = previous.get_object().if_contains(key))
            member[key] = *value;
        else
            member.erase(key);
    }
    settings["statusLine"] = std::move(member);
    return {};
}

} // namespace velmora
