#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"

#include <boost/json.hpp>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

const QLatin1String kCommandHead(
    "/usr/bin/curl --silent --max-time 1 --retry 1 --retry-connrefused --retry-max-time 1 --output /dev/null "
    "--noproxy '*' --request POST --header 'Content-Type: application/json' --header @");
// The head of the commands installed before they retried.
const QLatin1String kEarlierCommandHead(
    "/usr/bin/curl --silent --max-time 1 --output /dev/null --noproxy '*' --request POST "
    "--header 'Content-Type: application/json' --header @");
const QLatin1String kCredentialOption("--header @");

} // namespace

bool AgentActivityConfiguration::isUsableToken(QStringView token)
{
    if (token.size() != 64)
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

bool AgentActivityConfiguration::isUsableCredentialPath(QStringView path)
{
    if (path.isEmpty() || !path.startsWith(u'/'))
        return false;
    for (QChar c : path) {
        const char16_t u = c.unicode();
        // No control characters, and no line or paragraph separators, which would end a line of a
        // generated script.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

QString AgentActivityConfiguration::shellQuoted(QStringView text)
{
    QString quoted = text.toString();
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString AgentActivityConfiguration::hookURL(AgentActivityIntegration integration,
                                            const AgentHookEnvironment& environment)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(environment.agentHookPort) +
           QStringLiteral("/v1/agents/") + rawValue(integration) + QStringLiteral("/hooks");
}

AgentActivityConfiguration::Result<QString> AgentActivityConfiguration::hookCommand(
    AgentActivityIntegration integration, const std::optional<QString>& event, const QString& credentialPath,
    const AgentHookEnvironment& environment)
{
    if (!isUsableCredentialPath(credentialPath))
        return fail(Failure::invalid);
    if (integration == AgentActivityIntegration::antigravity) {
        if (!event || !agent_activity_integration::hookEventNames(integration).contains(*event))
            return fail(Failure::invalid);
    } else if (event) {
        return fail(Failure::invalid);
    }
    QString command = kCommandHead + shellQuoted(credentialPath);
    if (event)
        command += QStringLiteral(" --header 'X-Velmora-Event: ") + *event + QLatin1Char('\'');
    command += QStringLiteral(" --data-binary @- '") + hookURL(integration, environment) + QStringLiteral("' || true");
    return command;
}

QString AgentActivityConfiguration::inCurrentCommandForm(QString text)
{
    text.replace(kEarlierCommandHead, kCommandHead);
    return text;
}

std::optional<QString> AgentActivityConfiguration::installedCredentialPath(QStringView text)
{
    const qsizetype option = text.indexOf(kCredentialOption);
    if (option < 0)
        return std::nullopt;
    // One shell word of single-quoted runs joined by \' (the form shellQuoted writes).
    qsizetype i = option + kCredentialOption.size();
    QString path;
    for (;;) {
        if (i >= text.size() || text[i] != u'\'')
            return std::nullopt;
        const qsizetype close = text.indexOf(u'\'', i + 1);
        if (close < 0)
            return std::nullopt;
        path += text.sliced(i + 1, close - i - 1);
        i = close + 1;
        if (text.sliced(i).startsWith(u"\\''")) {
            path += QLatin1Char('\'');
            i += 2;
            continue;
        }
        break;
    }
    if (!isUsableCredentialPath(path))
        return std::nullopt;
    return path;
}

bool AgentActivityConfiguration::isOwnedHookEntry(const boost::json::object& entry,
                                                  AgentActivityIntegration integration,
                                                  const AgentHookEnvironment& environment)
{
    if (stringMember(entry, "type") != QStringLiteral("command"))
        return false;
    const std::optional<QString> command = stringMember(entry, "command");
    if (!command)
        return false;
    const std::optional<QString> path = installedCredentialPath(*command);
    if (!path)
        return false;
    auto generated = hookCommand(integration, std::nullopt, *path, environment);
    return generated && *generated == inCurrentCommandForm(*command);
}

namespace agent_activity_configuration_detail {

boost::json::value withCurrentHookCommands(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::string:
        return boost::json::value(toStd(AgentActivityConfiguration::inCurrentCommandForm(toQString(value.get_string()))));
    case boost::json::kind::array: {
        boost::json::array out;
        for (const auto& element : value.get_array())
            out.push_back(withCurrentHookCommands(element));
        return out;
    }
    case boost::json::kind::object: {
        boost::json::object out;
        for (const auto& member : value.get_object())
            out[member.key()] = withCurrentHookCommands(member.value());
        return out;
    }
    default:
        return value;
    }
}

} // namespace agent_activity_configuration_detail

} // namespace velmora
