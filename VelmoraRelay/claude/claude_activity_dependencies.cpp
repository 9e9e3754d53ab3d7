/*
 * Takes the activity store's standard operations, built around Claude's configuration writer, and
 * sets the two that read a given Claude folder: the status-line token and the hook check.
 */
#include "VelmoraRelay/claude/claude_activity_dependencies.h"

#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_status_line_configuration.h"

#include <boost/json/object.hpp>

namespace velmora {

AgentActivityStore::Dependencies claudeActivityDependencies(const AgentHookEnvironment& environment)
{
    AgentActivityStore::Dependencies dependencies =
        AgentActivityStore::Dependencies::standard(environment, ClaudeHookConfiguration::configurationWriter(environment));
    // The environment is captured by value, since the store may call this after the caller's
    // reference has gone.
    dependencies.claudeStatusLineToken =
        [environment](const QString& folder) -> AgentActivityStore::Result<std::optional<RedactedString>> {
        auto settings = ClaudeHookConfiguration::readSettings(folder + QStringLiteral("/settings.json"));
        // A failed read is passed on as an error, distinct from an empty optional.
        if (!settings)
            return unexpected(settings.error());
        return ClaudeStatusLineConfiguration::installedToken(*settings, environment);
    };
    dependencies.claudeHooksInstalled = [environment](const QString& folder) {
        return ClaudeHookConfiguration::isInstalled(folder, environment);
    };
    return dependencies;
}

} // namespace velmora
