/*
 * Writes, recognises and empties the JavaScript module that reports OpenCode session events to the
 * application. The module text is put together from fixed pieces around two values, the credential
 * file's path and the hook URL. To decide whether an existing file is ours, installOpenCodePlugin
 * reads the path back out of it, generates the module again from that path and compares every
 * byte. Only an empty file or an exact match is replaced, so a change to any fixed piece also
 * changes which installed files are accepted.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

// Must stay equal to the last line of both heads, since openCodeCredentialPath finds the path by
// it. The closing semicolon it expects is the first character of both middle pieces.
const QLatin1String kCredentialLinePrefix("const credentialFile = ");

// The module up to the credential file's path, from it to the hook URL, and after the URL.
//
// Unlike the hook commands, the post never tries a refused connection again: OpenCode waits for the
// handler, so while the application is not running every event would stand still for the second
// curl waits before its retry, and on a loaded machine curl's start and that second outlast the
// 1.5 s the handler gives it.
const char* const kHead =
    "// Velmora OpenCode activity v1. Generated; reconnect in Velmora to update.\n"
    "import { readFileSync } from \"node:fs\";\n"
    "import { spawnSync } from \"node:child_process\";\n"
    "const credentialFile = ";

// The handler drops events outside the list and session ids that are not strings, are empty or
// exceed 512 characters, so 512 passes and 513 does not. The first line of the credential file
// must be a bearer header with 64 hex digits. Curl then reads the header from that file through
// "@" and the body from standard input through "@-", which keeps the token and the event data out
// of its argument list. Installed modules are compared with this text, so editing it makes them
// count as edited unless the old text is still accepted as well.
const char* const kMiddle =
    ";\n"
    "export const Velmora = async ({ directory }) => {\n"
    "  const allowed = new Set([\"session.created\", \"session.deleted\", \"session.status\", \"session.idle\", "
    "\"session.error\", \"permission.asked\", \"permission.replied\"]);\n"
    "  return {\n"
    "    event: async ({ event }) => {\n"
    "      if (!allowed.has(event?.type)) return;\n"
    "      const properties = event.properties ?? {};\n"
    "      const session = properties.sessionID ?? properties.info?.id;\n"
    "      if (typeof session !== \"string\" || !session || session.length > 512) return;\n"
    "      const body = JSON.stringify({ session_id: session, hook_event_name: event.type,\n"
    "        cwd: directory, status: properties.status?.type });\n"
    "      // OpenCode does not wait for its plug-ins before it exits (\"opencode run\" does the moment\n"
    "      // its session ends): each post is out before the handler returns, in event order, within 1 s.\n"
    "      try {\n"
    "        const header = readFileSync(credentialFile, \"utf8\").split(\"\\n\", 1)[0];\n"
    "        if (!/^Authorization: Bearer [0-9A-Fa-f]{64}$/.test(header)) return;\n"
    "        spawnSync(\"/usr/bin/curl\", [\"--silent\", \"--max-time\", \"1\", \"--output\", \"/dev/null\", "
    "\"--noproxy\", \"*\",\n"
    "          \"--request\", \"POST\", \"--header\", \"Content-Type: application/json\", \"--header\", "
    "\"@\" + credentialFile,\n"
    "          \"--data-binary\", \"@-\", \"";

// Opens with the quote that ends the URL argument. Curl's own output streams are ignored, so
// nothing it prints reaches the agent's terminal.
const char* const kTail =
    "\"], { input: body, stdio: [\"pipe\", \"ignore\", \"ignore\"], timeout: 1500 });\n"
    "      } catch { /* Local observation must never fail an agent action. */ }\n"
    "    }\n"
    "  };\n"
    "};\n";

// The head an earlier version wrote, before session ends were delivered before OpenCode exits.
const char* const kEarlierHead =
    "// Velmora OpenCode activity v1. Generated; reconnect in Velmora to update.\n"
    "import { readFile } from \"node:fs/promises\";\n"
    "const credentialFile = ";

// The rest of that earlier module. It is still ours: updated or emptied.
const char* const kEarlierMiddle =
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

// Used for comparison only and never written, so it has to keep every byte. In it, slice(15) cuts
// the 15 characters of "Authorization: " and leaves "Bearer " with the token as the header's
// value.
const char* const kEarlierTail =
    "\", { method: \"POST\", redirect: \"error\",\n"
    "            headers: { \"Content-Type\": \"application/json\", \"Authorization\": header.slice(15) },\n"
    "            body, signal: AbortSignal.timeout(1000) });\n"
    "        } catch { /* Local observation must never fail an agent action. */ }\n"
    "        finally { pending -= 1; }\n"
    "      });\n"
    "    }\n"
    "  };\n"
    "};\n";

// The path goes in as a JSON string literal with its own quotes and escapes. The URL goes in as it
// is, between quotes that the middle and tail supply, so it must not contain a quote or backslash.
// Equal arguments give equal bytes, on which the comparison in installOpenCodePlugin rests.
QByteArray moduleSource(const char* head, const QString& credentialPath, const QString& hookURL, const char* middle,
                        const char* tail)
{
    QByteArray source(head);
    source += jsonStringLiteral(credentialPath).toUtf8();
    source += middle;
    source += hookURL.toUtf8();
    source += tail;
    return source;
}

} // namespace

// Serves both for the module to be written and for the reference an existing one is compared with.
// The path is tested here by the same rule openCodeCredentialPath applies, so a path read from a
// module can be used to build it again.
AgentActivityConfiguration::Result<QByteArray> AgentActivityConfiguration::openCodePluginSource(
    const QString& credentialPath, const AgentHookEnvironment& environment)
{
    if (!isUsableCredentialPath(credentialPath))
        return fail(Failure::invalid);
    return moduleSource(kHead, credentialPath, hookURL(AgentActivityIntegration::opencode, environment), kMiddle, kTail);
}

// The first line with the prefix decides: if it is malformed, the search ends with nullopt instead
// of trying later lines. For the line const credentialFile = "/a/b"; the 23 characters of the
// prefix and the semicolon are cut, and the remaining "/a/b" is parsed as JSON to give /a/b.
std::optional<QString> AgentActivityConfiguration::openCodeCredentialPath(QStringView source)
{
    for (QStringView line : source.split(u'\n')) {
        if (!line.startsWith(kCredentialLinePrefix))
            continue;
        if (!line.endsWith(u';'))
            return std::nullopt;
        // The prefix ends in a space and the line in a semicolon, so at least one character
        // follows the prefix and chopping one is within range.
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

// Proves ownership before it looks at what is wanted, so an edited module is refused on removal as
// well as on installation.
AgentActivityConfiguration::Result<void> AgentActivityConfiguration::installOpenCodePlugin(
    const QString& file, const std::optional<QString>& credentialPath, const AgentHookEnvironment& environment)
{
    auto read = readConfigurationFile(file);
    if (!read)
        return unexpected(read.error());

    // The path comes from the file and not from credentialPath, because the credential file may
    // have moved since the module was written. The URL comes from the current environment, so a
    // module with another URL is refused.
    if (!read->isEmpty()) {
        const std::optional<QString> path = openCodeCredentialPath(QString::fromUtf8(*read));
        if (!path)
            return fail(Failure::editedOwned);
        auto expected = openCodePluginSource(*path, environment);
        if (!expected)
            return unexpected(expected.error());
        // A file in this form passes the ownership test but differs from the module generated
        // below, so an installation replaces it and a removal empties it.
        const QByteArray earlier = moduleSource(kEarlierHead, *path, hookURL(AgentActivityIntegration::opencode, environment),
                                                kEarlierMiddle, kEarlierTail);
        if (*expected != *read && earlier != *read)
            return fail(Failure::editedOwned);
    }

    if (credentialPath) {
        auto source = openCodePluginSource(*credentialPath, environment);
        if (!source)
            return unexpected(source.error());
        // Connecting again with the same path and URL leaves the file alone.
        if (*source == *read)
            return {};
        return replaceConfigurationFile(file, *source, *read);
    }

    // Removal leaves an empty plug-in file; one that is already empty (or missing) is not touched.
    if (read->isEmpty())
        return {};
    // The bytes read above go along with the replacement, so that it refers to the content whose
    // ownership was just proven.
    return replaceConfigurationFile(file, QByteArray(), *read);
}

} // namespace velmora
