#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

const QLatin1String kCredentialLinePrefix("const credentialFile = ");

// The module up to the credential file's path, from it to the hook URL, and after the URL.
const char* const kHead =
    "// Velmora OpenCode activity v1. Generated; reconnect in Velmora to update.\n"
    "import { readFile } from \"node:fs/promises\";\n"
    "const credentialFile = ";

const char* const kMiddle =
    ";\n"
    "export const Velmora = async ({ directory }) => {\n"
    "  let queue = Promise.resolve();\n"
    "  let pending = 0;\n"
    "  const allowed = new Set([\"session.created\", \"session.deleted\", \"session.status\", \"session.idle\", "
    "\"session.error\", \"permission.asked\", \"permission.replied\"]);\n"
    "  return {\n"
    "    event: async ({ event }) => {\n"
    "      if (!allowed.has(event?.type) || pending >= 16) return;\n"
    "      const properties = event.properties ?? {};\n"
    "      const session = properties.sessionID ?? properties.info?.id;\n"
    "      if (typeof session !== \"string\" || !session || session.length > 512) return;\n"
    "      const body = JSON.stringify({ session_id: session, hook_event_name: event.type,\n"
    "        cwd: directory, status: properties.status?.type });\n"
    "      pending += 1;\n"
    "      queue = queue.then(async () => {\n"
    "        try {\n"
    "          const header = (await readFile(credentialFile, \"utf8\")).split(\"\\n\", 1)[0];\n"
    "          if (!/^Authorization: Bearer [0-9A-Fa-f]{64}$/.test(header)) return;\n"
    "          await fetch(\"";

const char* const kTail =
    "\", { method: \"POST\", redirect: \"error\",\n"
    "            headers: { \"Content-Type\": \"application/json\", \"Authorization\": header.slice(15) },\n"
    "            body, signal: AbortSignal.timeout(1000) });\n"
    "        } catch { /* Local observation must never fail an agent action. */ }\n"
    "        finally { pending -= 1; }\n"
    "      });\n"
    "    }\n"
    "  };\n"
    "};\n";

} // namespace

AgentActivityConfiguration::Result<QByteArray> AgentActivityConfiguration::openCodePluginSource(
    const QString& credentialPath, const AgentHookEnvironment& environment)
{
    if (!isUsableCredentialPath(credentialPath))
        return fail(Failure::invalid);
    QByteArray source(kHead);
    source += jsonStringLiteral(credentialPath).toUtf8();
    source += kMiddle;
    source += hookURL(AgentActivityIntegration::opencode, environment).toUtf8();
    source += kTail;
    return source;
}

std::optional<QString> AgentActivityConfiguration::openCodeCredentialPath(QStringView source)
{
    for (QStringView line : source.split(u'\n')) {
        if (!line.startsWith(kCredentialLinePrefix))
            continue;
        if (!line.endsWith(u';'))
            return std::nullopt;
        const QStringView literal = line.sliced(kCredentialLinePrefix.size()).chopped(1);
        auto parsed = json::parse(literal.toUtf8());
        if (!parsed || !parsed->is_string())
            return std::nullopt;
        const QString path = toQString(parsed->get_string());
        if (!isUsableCredentialPath(path))
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

AgentActivityConfiguration::Result<void> AgentActivityConfiguration::installOpenCodePlugin(
    const QString& file, const std::optional<QString>& credentialPath, const AgentHookEnvironment& environment)
{
    auto read = readConfigurationFile(file);
    if (!read)
        return unexpected(read.error());

    if (!read->isEmpty()) {
        const std::optional<QString> path = openCodeCredentialPath(QString::fromUtf8(*read));
        if (!path)
            return fail(Failure::editedOwned);
        auto expected = openCodePluginSource(*path, environment);
        if (!expected)
            return unexpected(expected.error());
        if (*expected != *read)
            return fail(Failure::editedOwned);
    }

    if (credentialPath) {
        auto source = openCodePluginSource(*credentialPath, environment);
        if (!source)
            return unexpected(source.error());
        if (*source == *read)
            return {};
        return replaceConfigurationFile(file, *source, *read);
    }

    // Removal leaves an empty plug-in file; one that is already empty (or missing) is not touched.
    if (read->isEmpty())
        return {};
    return replaceConfigurationFile(file, QByteArray(), *read);
}

} // namespace velmora
