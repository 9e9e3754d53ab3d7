/*
 * Adds this application's hook entries to an agent's JSON settings or takes them out again,
 * keeping the user's own entries. writeConfiguration is the way in: it checks the location, stores
 * the token in a credential file, reads the settings, passes the bytes to the editor for the
 * integration and writes only a changed result; three integrations branch off to writers of their
 * own before that. updatedJSONHooks is the editor for integrations without a special one, and it
 * works on bytes alone, so a refusal there leaves the settings file untouched. A missing token, or
 * a missing credential path further down, means removal.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/velmora_account_error.h"

#include <boost/json.hpp>

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <set>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

// Shared by the check of existing entries and the writing of new ones. Changing a number here
// makes entries already installed with the old one count as edited, and updatedJSONHooks then
// refuses the file.
std::int64_t expectedTimeout(AgentActivityIntegration integration)
{
    return integration == AgentActivityIntegration::qwen ? 2000 : 2;
}

// Compares without converting between kinds, so 2.0, which is parsed as a double, does not count
// as the integer 2.
bool isInteger(const boost::json::value& value, std::int64_t expected)
{
    if (value.is_int64())
        return value.get_int64() == expected;
    // The sign is tested before the cast, because -1 cast to 64 unsigned bits becomes
    // 18446744073709551615 and could match a huge number.
    if (value.is_uint64())
        return expected >= 0 && value.get_uint64() == std::uint64_t(expected);
    return false;
}

// Tells a group in the shape updatedJSONHooks writes from one that carries further members, which
// must not be dropped along with our entry.
bool hasExactlyHooksMember(const boost::json::object& group)
{
    return group.size() == 1 && group.contains("hooks");
}

} // namespace

// Returns the group unchanged if nothing in it is ours or its hooks are not an array of objects, a
// copy without our entries if something else remains, and nullopt if the whole group can go.
std::optional<boost::json::object> AgentActivityConfiguration::removingOwnedEntries(
    const boost::json::object& group, AgentActivityIntegration integration, const AgentHookEnvironment& environment)
{
    const auto hooks = group.find("hooks");
    if (hooks == group.end() || !isArrayOfObjects(hooks->value()))
        return group;
    boost::json::array kept;
    bool removedAny = false;
    for (const auto& entry : hooks->value().get_array()) {
        if (isOwnedHookEntry(entry.get_object(), integration, environment))
            removedAny = true;
        else
            kept.push_back(entry);
    }
    if (!removedAny)
        return group;
    // A group {"hooks": [ours]} vanishes, while {"hooks": [ours, theirs]} becomes {"hooks":
    // [theirs]}. A group with another member beside "hooks" is kept even when its list ends up
    // empty.
    if (kept.empty() && hasExactlyHooksMember(group))
        return std::nullopt;
    boost::json::object result = group;
    result["hooks"] = std::move(kept);
    return result;
}

// Checks and rebuilds the hooks event by event on a copy, then decides between three results: the
// input bytes themselves when nothing changed, empty bytes when the file should be removed, and
// newly written text otherwise. Any entry that points at our URL but is not in the form we write
// ends the run with editedOwned.
AgentActivityConfiguration::Result<QByteArray> AgentActivityConfiguration::updatedJSONHooks(
    const QByteArray& bytes, AgentActivityIntegration integration, const std::optional<QString>& credentialPath,
    const AgentHookEnvironment& environment, bool createdFile)
{
    if (bytes.size() > kMaxConfigurationBytes)
        return fail(Failure::tooLarge);
    auto file = parseJSONCFile(bytes);
    if (!file)
        return unexpected(file.error());
    const boost::json::object& original = file->root;

    // Switches that would keep the new hooks from running block an installation only. A removal
    // goes ahead despite them, so entries can still be taken out of a file that has hooks
    // disabled.
    if (credentialPath) {
        if (isTruthy(original.if_contains("disableAllHooks")) || isTruthy(original.if_contains("allowManagedHooksOnly")))
            return fail(Failure::disabled);
    } else if (!original.contains("hooks")) {
        return bytes;
    }

    // Edits go into a copy, since the original is needed at the end to tell whether anything
    // changed and whether the member was there before.
    boost::json::object hooks;
    if (const auto* present = original.if_contains("hooks")) {
        if (!present->is_object())
            return fail(Failure::invalid);
        hooks = present->get_object();
    }

    std::optional<QString> command;
    if (credentialPath) {
        auto built = hookCommand(integration, std::nullopt, *credentialPath, environment);
        if (!built)
            return unexpected(built.error());
        command = *built;
    }

    const QStringList& supported = agent_activity_integration::hookEventNames(integration);
    // Joins the event names in the file with the supported ones, so that our entries are also
    // cleared from events no longer supported. Being a separate set, it also lets the loop erase
    // from hooks while it runs.
    std::set<std::string> events;
    for (const auto& member : hooks)
        events.insert(std::string(member.key()));
    for (const QString& event : supported)
        events.insert(toStd(event));

    const QString url = hookURL(integration, environment);
    const std::int64_t timeout = expectedTimeout(integration);
    static const std::set<std::string_view> allowedMembers{"type", "command", "timeout"};

    for (const std::string& event : events) {
        boost::json::array groups;
        if (const auto* value = hooks.if_contains(event)) {
            if (!isArrayOfObjects(*value))
                return fail(Failure::invalid);
            groups = value->get_array();
        }

        for (const auto& element : groups) {
            const auto& group = element.get_object();
            const auto* entries = group.if_contains("hooks");
            if (!entries || !isArrayOfObjects(*entries))
                continue;
            const auto& list = entries->get_array();
            const bool allOwn = !list.empty() && std::all_of(list.begin(), list.end(), [&](const auto& entry) {
                return isOwnedHookEntry(entry.get_object(), integration, environment);
            });
            // A group holding nothing but our entries must have the plain shape. One that mixes
            // ours with the user's may carry other members, because it survives the removal of
            // ours.
            if (allOwn && !hasExactlyHooksMember(group))
                return fail(Failure::editedOwned);
            for (const auto& value : list) {
                const auto& entry = value.get_object();
                // The URL is the looser sign of ownership. An entry that contains it must also
                // pass the strict test below; otherwise a changed copy of our hook would stay
                // beside the new one and report twice.
                const std::optional<QString> entryCommand = stringMember(entry, "command");
                if (!entryCommand || !entryCommand->contains(url))
                    continue;
                if (!isOwnedHookEntry(entry, integration, environment))
                    return fail(Failure::editedOwned);
                for (const auto& member : entry) {
                    if (!allowedMembers.count(member.key()))
                        return fail(Failure::editedOwned);
                }
                // A missing timeout is accepted, since the qoder entries are written without one.
                // If present, it must be the expected integer: 2 passes, 3 or "2" does not.
                if (const auto* present = entry.if_contains("timeout"); present && !isInteger(*present, timeout))
                    return fail(Failure::editedOwned);
            }
        }

        // Ours are taken out first and one fresh group is appended, so repeated installation never
        // piles up duplicates: [theirs, ours] becomes [theirs] and then [theirs, ours] again.
        boost::json::array rebuilt;
        for (const auto& element : groups) {
            if (auto kept = removingOwnedEntries(element.get_object(), integration, environment))
                rebuilt.push_back(std::move(*kept));
        }
        if (command && supported.contains(toQString(event))) {
            boost::json::object entry{{"type", "command"}, {"command", toStd(*command)}};
            if (integration != AgentActivityIntegration::qoder)
                entry["timeout"] = timeout;
            rebuilt.push_back(boost::json::object{{"hooks", boost::json::array{std::move(entry)}}});
        }
        // An event left without groups loses its key rather than keeping an empty array. Erasing a
        // supported event that the file never had does nothing.
        if (rebuilt.empty())
            hooks.erase(event);
        else
            hooks[event] = std::move(rebuilt);
    }

    // Starting from a copy of the original keeps the settings that have nothing to do with hooks.
    // A "hooks" object that was already empty before a removal stays in place.
    boost::json::object root = original;
    const auto* originalHooks = original.if_contains("hooks");
    // A removal that empties the hooks takes the member away again (it was added with ours).
    if (!credentialPath && hooks.empty() && originalHooks && !originalHooks->get_object().empty())
        root.erase("hooks");
    else
        root["hooks"] = std::move(hooks);
    // The version is checked on removal too, so a trae file with a version other than 1 is refused
    // either way. Only an installation writes the member.
    if (integration == AgentActivityIntegration::trae) {
        if (const auto* version = root.if_contains("version"); version && !isInteger(*version, 1))
            return fail(Failure::invalid);
        if (credentialPath)
            root["version"] = 1;
    }

    // Handing back the very same bytes keeps the user's formatting and comments and lets
    // writeConfiguration recognise that there is nothing to write.
    if (!bytes.isEmpty() && jsonEqual(boost::json::value(root), boost::json::value(original)))
        return bytes;
    // Empty bytes ask writeConfiguration to delete the file. That needs createdFile as well, so a
    // file not marked as created by us is rewritten instead, even if nothing but a version is left
    // in it.
    if (!credentialPath && createdFile && holdsNothingOfTheUser(*file, root, boost::json::object{{"version", 1}}))
        return QByteArray();
    return writeJSONCFile(*file, root, {QStringLiteral("hooks"), QStringLiteral("version")});
}

// The order matters: the location is checked before anything is stored or read, and the credential
// file is written before the settings because the hook command contains its path.
AgentActivityConfiguration::Result<void> AgentActivityConfiguration::writeConfiguration(
    const QString& path, AgentActivityIntegration integration, const std::optional<RedactedString>& token,
    const ClaudeConfigurationWriter& claudeWriter, const AgentHookEnvironment& environment,
    const QString& installationId, bool createdFile)
{
    if (auto allowed = VelmoraQAConfiguration::validateProviderLocation(environment.qa, QUrl::fromLocalFile(path));
        !allowed)
        return unexpected(AgentConfigurationError::location(allowed.error()));

    // Leaves before a credential file is stored, as this writer takes the token itself along with
    // the folder that holds the settings.
    if (integration == AgentActivityIntegration::claude) {
        if (!claudeWriter)
            return unexpected(AgentConfigurationError::posix(ENOSYS, QStringLiteral("No Claude settings editor")));
        return claudeWriter(QFileInfo(path).path(), token, installationId, createdFile);
    }

    std::optional<QString> credentialPath;
    if (token) {
        auto stored = installationId.isEmpty()
                          ? HookCredentialFile::store(integration, *token, environment)
                          : HookCredentialFile::store(integration, installationId, *token, environment);
        if (!stored)
            return unexpected(stored.error());
        credentialPath = *stored;
    }

    if (integration == AgentActivityIntegration::opencode)
        return installOpenCodePlugin(path, credentialPath, environment);
    if (integration == AgentActivityIntegration::minimax)
        return installPluginPackage(path, credentialPath, environment);

    // Removing from a file that does not exist is a success and must not create one. An
    // installation skips this test and goes on to the read.
    if (!credentialPath) {
        auto status = pathStatus(path);
        if (!status)
            return unexpected(AgentConfigurationError::system(status.error()));
        if (!status->exists)
            return {};
    }

    auto read = readConfigurationFile(path);
    if (!read)
        return unexpected(read.error());

    Result<QByteArray> updated = QByteArray();
    switch (integration) {
    case AgentActivityIntegration::cursor:
        updated = installCursorHooks(*read, credentialPath, environment, createdFile);
        break;
    case AgentActivityIntegration::antigravity:
        updated = installAntigravityHooks(*read, credentialPath, environment, createdFile);
        break;
    case AgentActivityIntegration::kimi:
        updated = updatedKimiConfiguration(*read, credentialPath, environment);
        break;
    default:
        updated = updatedJSONHooks(*read, integration, credentialPath, environment, createdFile);
        break;
    }
    if (!updated)
        return unexpected(updated.error());
    if (updated->size() > kMaxConfigurationBytes)
        return fail(Failure::tooLarge);
    // Has to come before the test for empty bytes: a file that was empty and stays empty would
    // otherwise be deleted.
    if (*updated == *read)
        return {};
    if (updated->isEmpty())
        return removeConfigurationFile(path, *read);
    return replaceConfigurationFile(path, *updated, *read);
}

} // namespace velmora
