#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"

#include <boost/json.hpp>

#include <set>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

// The first credential file named by a command anywhere in the value, in stored order.
std::optional<QString> firstCredentialPath(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::string:
        return AgentActivityConfiguration::installedCredentialPath(toQString(value.get_string()));
    case boost::json::kind::array:
        for (const auto& element : value.get_array()) {
            if (auto path = firstCredentialPath(element))
                return path;
        }
        return std::nullopt;
    case boost::json::kind::object:
        for (const auto& member : value.get_object()) {
            if (auto path = firstCredentialPath(member.value()))
                return path;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

AgentActivityConfiguration::Result<boost::json::object> AgentActivityConfiguration::antigravityHookGroup(
    const QString& credentialPath, const AgentHookEnvironment& environment)
{
    boost::json::object group;
    for (const QString& event : agent_activity_integration::hookEventNames(AgentActivityIntegration::antigravity)) {
        auto command = hookCommand(AgentActivityIntegration::antigravity, event, credentialPath, environment);
        if (!command)
            return unexpected(command.error());
        boost::json::object hook{{"type", "command"}, {"command", toStd(*command)}, {"timeout", 2}};
        if (event == u"PreToolUse" || event == u"PostToolUse")
            group[toStd(event)] = boost::json::array{boost::json::object{{"hooks", boost::json::array{hook}}}};
        else
            group[toStd(event)] = boost::json::array{hook};
    }
    return group;
}

AgentActivityConfiguration::Result<QByteArray> AgentActivityConfiguration::installCursorHooks(
    const QByteArray& bytes, const std::optional<QString>& credentialPath, const AgentHookEnvironment& environment,
    bool createdFile)
{
    auto file = parseJSONCFile(bytes);
    if (!file)
        return unexpected(file.error());
    boost::json::object root = file->root;

    if (const auto* version = root.if_contains("version");
        version && !(version->is_number() && jsonEqual(*version, boost::json::value(1))))
        return fail(Failure::unsupportedFormat);
    boost::json::object hooks;
    if (const auto* present = root.if_contains("hooks")) {
        if (!present->is_object())
            return fail(Failure::invalid);
        hooks = present->get_object();
    }

    std::optional<QString> command;
    if (credentialPath) {
        auto built = hookCommand(AgentActivityIntegration::cursor, std::nullopt, *credentialPath, environment);
        if (!built)
            return unexpected(built.error());
        command = *built;
    }

    const QString url = hookURL(AgentActivityIntegration::cursor, environment);
    const QStringList& events = agent_activity_integration::hookEventNames(AgentActivityIntegration::cursor);
    std::set<std::string> keys;
    for (const auto& member : hooks)
        keys.insert(std::string(member.key()));
    for (const QString& event : events)
        keys.insert(toStd(event));

    for (const std::string& key : keys) {
        boost::json::array entries;
        if (const auto* value = hooks.if_contains(key)) {
            if (!isArrayOfObjects(*value))
                return fail(Failure::invalid);
            entries = value->get_array();
        }
        boost::json::array kept;
        for (const auto& element : entries) {
            const auto& entry = element.get_object();
            const std::optional<QString> entryCommand = stringMember(entry, "command");
            if (!entryCommand || !entryCommand->contains(url)) {
                kept.push_back(element);
                continue;
            }
            const std::optional<QString> path = installedCredentialPath(*entryCommand);
            if (!path)
                return fail(Failure::editedOwned);
            auto expected = hookCommand(AgentActivityIntegration::cursor, std::nullopt, *path, environment);
            if (!expected)
                return fail(Failure::editedOwned);
            if (!jsonEqual(withCurrentHookCommands(element), boost::json::object{{"command", toStd(*expected)}}))
                return fail(Failure::editedOwned);
        }
        if (command && events.contains(toQString(key)))
            kept.push_back(boost::json::object{{"command", toStd(*command)}});
        if (kept.empty())
            hooks.erase(key);
        else
            hooks[key] = std::move(kept);
    }

    // The file is Cursor's own hooks file: a removal leaves its hooks member, emptied, but adds
    // none to a file without one.
    if (credentialPath || file->root.contains("hooks"))
        root["hooks"] = std::move(hooks);
    if (credentialPath)
        root["version"] = 1;
    // A file that already holds exactly this is not rewritten, whatever its layout.
    if (!bytes.isEmpty() && jsonEqual(boost::json::value(root), boost::json::value(file->root)))
        return bytes;
    if (!credentialPath && createdFile
        && holdsNothingOfTheUser(*file, root, boost::json::object{{"hooks", boost::json::object()}, {"version", 1}}))
        return QByteArray();
    return writeJSONCFile(*file, root, {QStringLiteral("hooks"), QStringLiteral("version")});
}

AgentActivityConfiguration::Result<QByteArray> AgentActivityConfiguration::installAntigravityHooks(
    const QByteArray& bytes, const std::optional<QString>& credentialPath, const AgentHookEnvironment& environment,
    bool createdFile)
{
    auto file = parseJSONCFile(bytes);
    if (!file)
        return unexpected(file.error());
    boost::json::object root = file->root;
    const QString name = environment.hookNamespace();
    const std::string key = toStd(name);

    if (const auto* present = root.if_contains(key)) {
        if (!present->is_object())
            return fail(Failure::editedOwned);
        boost::json::object group = present->get_object();
        std::optional<bool> enabled;
        if (const auto* value = group.if_contains("enabled")) {
            if (!value->is_bool())
                return fail(Failure::editedOwned);
            enabled = value->get_bool();
            group.erase("enabled");
        }
        const std::optional<QString> path = firstCredentialPath(boost::json::value(group));
        if (!path)
            return fail(Failure::editedOwned);
        auto expected = antigravityHookGroup(*path, environment);
        if (!expected)
            return fail(Failure::editedOwned);
        if (!jsonEqual(withCurrentHookCommands(boost::json::value(group)), boost::json::value(*expected)))
            return fail(Failure::editedOwned);

        if (credentialPath) {
            if (enabled == false)
                return fail(Failure::disabled);
            auto fresh = antigravityHookGroup(*credentialPath, environment);
            if (!fresh)
                return unexpected(fresh.error());
            if (enabled)
                (*fresh)["enabled"] = *enabled;
            root[key] = std::move(*fresh);
        } else {
            root.erase(key);
        }
    } else if (credentialPath) {
        auto fresh = antigravityHookGroup(*credentialPath, environment);
        if (!fresh)
            return unexpected(fresh.error());
        root[key] = std::move(*fresh);
    }
    if (!bytes.isEmpty() && jsonEqual(boost::json::value(root), boost::json::value(file->root)))
        return bytes;
    if (!credentialPath && createdFile && holdsNothingOfTheUser(*file, root, {}))
        return QByteArray();
    return writeJSONCFile(*file, root, {name});
}

} // namespace velmora
