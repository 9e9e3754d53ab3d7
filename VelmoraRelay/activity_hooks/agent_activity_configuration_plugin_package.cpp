/*
 * Installs, updates and disconnects a plug-in that consists of a whole folder of files.
 * installPluginPackage builds the new folder at a staging path beside the package and then moves
 * it into place, or swaps it with the old one. Before an existing folder is changed or deleted,
 * its files are compared with what pluginPackageFiles generates for the credential path found in
 * its own script. Disconnecting keeps the package and only empties its hook table. The generated
 * contents thus serve as both product and proof of ownership, and changing them affects which
 * installed packages are recognised.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/crypto.h"

#include <boost/json.hpp>

#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

// Compared as a whole, including the line break, before anything else in a folder is considered
// ours.
const QByteArray kOwnerMarker("Velmora local activity plugin v1\n");
const QString kOwnerFile = QStringLiteral("velmora-owner.txt");
const QString kManifestFile = QStringLiteral(".minimax-plugin/plugin.json");
const QString kHookTableFile = QStringLiteral("hooks/hooks.json");
const QString kScriptFile = QStringLiteral("scripts/velmora.sh");
const QString kIconFile = QStringLiteral("icon.png");
// Listed apart from the files because stagePackage has to create them first, and because
// removeOwnedPluginPackage lets them pass without a content check.
const QStringList kFolders{QStringLiteral(".minimax-plugin"), QStringLiteral("hooks"), QStringLiteral("scripts")};
// The decoded bytes are part of the ownership comparison, so another icon here makes packages with
// the present one count as foreign.
const char* const kIconBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNk+A8AAQUBAScY42YAAAAASUVORK5CYII=";

// The three folders and five files a package may contain, as paths relative to it. One more entry,
// even an unrelated note, makes verifyPackage refuse the package instead of losing that file in an
// update.
const QSet<QString>& layoutEntries()
{
    static const QSet<QString> entries{
        QStringLiteral(".minimax-plugin"), kManifestFile, QStringLiteral("hooks"), kHookTableFile,
        QStringLiteral("scripts"),         kScriptFile,   kIconFile,              kOwnerFile,
    };
    return entries;
}

// The hook table of a disconnected package. Both ownership checks accept it in place of the full
// table; without that, a disconnected package could be neither connected again nor cleaned up.
QByteArray emptiedHookTable()
{
    auto bytes = AgentActivityConfiguration::serializedDocument(
        boost::json::value(boost::json::object{{"hooks", boost::json::object{}}}));
    return bytes ? *bytes : QByteArray();
}

// Needs an existing directory, as realpath fails for a missing one. Working on the resolved path
// puts staging folder and package in the same real folder even if the given path leads through
// links.
Result<QString> resolvedDirectory(const QString& directory)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(directory).constData(), resolved))
        return unexpected(AgentConfigurationError::posix(errno, directory));
    return QFile::decodeName(resolved);
}

QString join(const QString& folder, const QString& relative)
{
    return folder + QLatin1Char('/') + relative;
}

// Keeps a failed lookup apart from a missing path, so that an error is not taken for leave to
// install afresh.
Result<bool> exists(const QString& path)
{
    auto status = pathStatus(path);
    if (!status)
        return unexpected(AgentConfigurationError::system(status.error()));
    return status->exists;
}

// The files of an existing package, after proving that this installer wrote it.
Result<AgentActivityConfiguration::Files> verifyPackage(const QString& package, const AgentHookEnvironment& environment)
{
    auto status = pathStatus(package);
    if (!status)
        return unexpected(AgentConfigurationError::system(status.error()));
    // A link is refused even if it leads to a genuine package, since the folder itself is going to
    // be exchanged.
    if (status->isSymbolicLink || !status->isDirectory)
        return fail(Failure::existingPlugin);

    auto marker = AgentActivityConfiguration::readConfigurationFile(join(package, kOwnerFile));
    if (!marker)
        return unexpected(marker.error());
    if (*marker != kOwnerMarker)
        return fail(Failure::existingPlugin);

    // Looks for entries that do not belong; the loop over the expected files further down then
    // checks the contents of those that do.
    auto entries = walkTree(package);
    if (!entries)
        return fail(Failure::existingPlugin);
    for (const TreeEntry& entry : *entries) {
        if (!layoutEntries().contains(entry.relativePath) || entry.status.isSymbolicLink)
            return fail(Failure::existingPlugin);
    }

    auto script = AgentActivityConfiguration::readConfigurationFile(join(package, kScriptFile));
    if (!script)
        return unexpected(script.error());
    // The script is the only file in the package that holds the credential path. Without a
    // readable path no reference can be generated, so ownership stays unproven.
    const std::optional<QString> credentialPath =
        AgentActivityConfiguration::installedCredentialPath(QString::fromUtf8(*script));
    if (!credentialPath)
        return fail(Failure::existingPlugin);
    auto expected = AgentActivityConfiguration::pluginPackageFiles(*credentialPath, environment);
    if (!expected)
        return unexpected(expected.error());

    AgentActivityConfiguration::Files verified;
    // Each file must match its generated bytes, with two exceptions: a script that matches once
    // converted to the current command form, and a hook table that was emptied by disconnecting.
    for (auto file = expected->cbegin(); file != expected->cend(); ++file) {
        auto bytes = AgentActivityConfiguration::readConfigurationFile(join(package, file.key()));
        if (!bytes)
            return unexpected(bytes.error());
        // A script of the earlier command form is ours too (and is written anew).
        const bool earlierScript = file.key() == kScriptFile
            && AgentActivityConfiguration::inCurrentCommandForm(QString::fromUtf8(*bytes)).toUtf8() == file.value();
        if (*bytes != file.value() && !earlierScript
            && !(file.key() == kHookTableFile && *bytes == emptiedHookTable()))
            return fail(Failure::existingPlugin);
        // Stores the bytes found on disk, not the expected ones. The caller can thus see that an
        // emptied table or older script needs renewal, and stagePackage can detect later edits.
        verified.insert(file.key(), *bytes);
    }
    return verified;
}

// The steps of an installation between creating the staging folder and moving it into place.
Result<void> stagePackage(const QString& package, const QString& staging, const AgentActivityConfiguration::Files& files,
                          const AgentActivityConfiguration::Files& verified)
{
    const auto system = [](const PlatformError& error) { return unexpected(AgentConfigurationError::system(error)); };
    // An empty map stands for a first installation. A successful verifyPackage returns all five
    // files, so the two cases cannot be confused.
    const bool replacing = !verified.isEmpty();

    // The marker goes in first because removeOwnedPluginPackage refuses a staging folder without
    // it.
    if (auto written = createNewFile(join(staging, kOwnerFile), files.value(kOwnerFile), std::nullopt); !written)
        return system(written.error());

    // A folder takes over the permissions of its predecessor; 0700 applies to a first installation
    // or when the old folder cannot be examined.
    for (const QString& folder : kFolders) {
        unsigned mode = 0700;
        if (replacing) {
            auto old = pathStatus(join(package, folder));
            if (old && old->exists && old->isDirectory)
                mode = old->permissions;
        }
        if (auto made = createNewDirectory(join(staging, folder), mode); !made)
            return system(made.error());
    }

    for (const QString& relative : {kManifestFile, kHookTableFile, kIconFile, kScriptFile}) {
        const QString target = join(staging, relative);
        // Only the script gets the execute bit, and all four files are closed to group and others.
        // In an update, the metadata copied afterwards replaces these modes.
        const unsigned mode = relative.endsWith(QLatin1String(".sh")) ? 0700 : 0600;
        if (auto written = createNewFile(target, files.value(relative), mode); !written)
            return system(written.error());
        if (replacing) {
            // The old file's owner, mode and extended attributes carry over to its successor.
            if (auto copied = copyFileMetadata(join(package, relative), target); !copied)
                return system(copied.error());
        }
    }

    // Reads the old package a second time, after the new files are written. An edit made since
    // verifyPackage ends the run with changed, before the exchange moves the package aside.
    for (auto file = verified.cbegin(); file != verified.cend(); ++file) {
        auto bytes = AgentActivityConfiguration::readConfigurationFile(join(package, file.key()));
        if (!bytes)
            return unexpected(bytes.error());
        if (*bytes != file.value())
            return fail(Failure::changed);
    }

    // Folder metadata follows once the contents are complete, with the staging folder itself last.
    // Until then it keeps the 0700 it was created with, whatever the old package's mode is.
    if (replacing) {
        for (const QString& folder : kFolders) {
            if (auto copied = copyFileMetadata(join(package, folder), join(staging, folder)); !copied)
                return system(copied.error());
        }
        if (auto copied = copyFileMetadata(package, staging); !copied)
            return system(copied.error());
    }
    return {};
}

} // namespace

// Builds the complete contents in memory, keyed by relative path, from nothing but the credential
// path and the environment. The same input must give the same bytes, so nothing that varies
// between runs, such as a time, may enter the files.
AgentActivityConfiguration::Result<AgentActivityConfiguration::Files> AgentActivityConfiguration::pluginPackageFiles(
    const QString& credentialPath, const AgentHookEnvironment& environment)
{
    auto command = hookCommand(AgentActivityIntegration::minimax, std::nullopt, credentialPath, environment);
    if (!command)
        return unexpected(command.error());

    // Also the name of the package folder in installPluginPackage.
    const QString name = environment.hookNamespace();
    const bool onboarding = environment.qa && environment.qa->allowsProviderSetup;
    boost::json::object manifest{
        {"schemaVersion", 1},
        {"name", toStd(name)},
        {"version", "1.0.0"},
        {"displayName", onboarding ? "Velmora Onboarding" : "Velmora"},
        {"description", "Local task activity for Velmora"},
        {"author", "Velmora"},
        {"icon", "icon.png"},
        {"category", "Code"},
        {"exampleQueries", boost::json::array{}},
        {"apps", boost::json::array{}},
        {"mcpServers", boost::json::array{}},
        {"skills", boost::json::array{}},
        {"hooks", boost::json::array{"hooks/hooks.json"}},
    };

    // All events run the same script, so a new credential path changes one file and leaves this
    // table as it is. ${PLUGIN_ROOT} is written literally, which keeps the place of installation
    // out of the file.
    boost::json::object events;
    for (const QString& event : agent_activity_integration::installedHookEventNames(AgentActivityIntegration::minimax)) {
        boost::json::object hook{
            {"type", "command"}, {"command", "bash \"${PLUGIN_ROOT}/scripts/velmora.sh\""}, {"timeout", 2}};
        events[toStd(event)] = boost::json::array{boost::json::object{{"hooks", boost::json::array{hook}}}};
    }

    auto manifestBytes = serializedDocument(boost::json::value(manifest));
    if (!manifestBytes)
        return unexpected(manifestBytes.error());
    auto tableBytes = serializedDocument(boost::json::value(boost::json::object{{"hooks", events}}));
    if (!tableBytes)
        return unexpected(tableBytes.error());
    const std::optional<QByteArray> icon = base64DecodeStrict(QByteArrayView(kIconBase64));

    Files files;
    files.insert(kManifestFile, *manifestBytes);
    files.insert(kHookTableFile, *tableBytes);
    // The command stands on a line of its own below the interpreter line, and
    // installedCredentialPath later recovers the credential path from this text.
    files.insert(kScriptFile, QByteArray("#!/bin/sh\n") + command->toUtf8() + '\n');
    // A string that cannot be decoded gives an empty icon file and does not fail the installation.
    files.insert(kIconFile, icon.value_or(QByteArray()));
    files.insert(kOwnerFile, kOwnerMarker);
    return files;
}

// Deletes a folder only after each entry in it has been checked, so a refusal leaves the folder
// complete. It serves for a left-over staging folder and for the old package after an exchange.
AgentActivityConfiguration::Result<void> AgentActivityConfiguration::removeOwnedPluginPackage(
    const QString& path, const AgentHookEnvironment& environment)
{
    auto status = pathStatus(path);
    if (!status)
        return unexpected(AgentConfigurationError::system(status.error()));
    // A missing folder counts as removed, which lets callers clean up without asking first.
    if (!status->exists)
        return {};
    if (status->isSymbolicLink || !status->isDirectory)
        return fail(Failure::existingPlugin);

    auto marker = readConfigurationFile(join(path, kOwnerFile));
    if (!marker)
        return unexpected(marker.error());
    if (*marker != kOwnerMarker)
        return fail(Failure::existingPlugin);

    auto script = readConfigurationFile(join(path, kScriptFile));
    if (!script)
        return unexpected(script.error());
    Files expected;
    if (const auto credentialPath = installedCredentialPath(QString::fromUtf8(*script))) {
        auto files = pluginPackageFiles(*credentialPath, environment);
        if (!files)
            return unexpected(files.error());
        expected = *files;
    } else {
        // With no credential path in the script, the marker is the only file that can be vouched
        // for. Such a folder is removed if it holds just the marker and the known folders, and
        // refused if it holds any other file.
        expected.insert(kOwnerFile, *marker);
    }

    auto entries = walkTree(path);
    if (!entries)
        return fail(Failure::existingPlugin);
    for (const TreeEntry& entry : *entries) {
        if (entry.status.isSymbolicLink)
            return fail(Failure::existingPlugin);
        // Other directories fall through to the next test and are refused there, because expected
        // lists files only.
        if (entry.status.isDirectory && kFolders.contains(entry.relativePath))
            continue;
        if (!expected.contains(entry.relativePath))
            return fail(Failure::existingPlugin);
        auto bytes = readConfigurationFile(join(path, entry.relativePath));
        if (!bytes)
            return unexpected(bytes.error());
        if (*bytes != expected.value(entry.relativePath)
            && !(entry.relativePath == kHookTableFile && *bytes == emptiedHookTable()))
            return fail(Failure::existingPlugin);
    }

    if (auto removed = removeTree(path); !removed)
        return unexpected(AgentConfigurationError::system(removed.error()));
    return {};
}

// Clears a left-over staging folder first, then handles removal, and otherwise verifies, stages
// and switches over. The package path itself is not touched until the new folder is complete.
AgentActivityConfiguration::Result<void> AgentActivityConfiguration::installPluginPackage(
    const QString& directory, const std::optional<QString>& credentialPath, const AgentHookEnvironment& environment)
{
    auto resolved = resolvedDirectory(directory);
    if (!resolved)
        return unexpected(resolved.error());
    const QString name = environment.hookNamespace();
    const QString package = join(*resolved, name);
    // A sibling of the package, because a rename cannot cross file systems. For the name x the
    // staging folder is .x-staging.
    const QString staging = join(*resolved, QLatin1Char('.') + name + QStringLiteral("-staging"));

    // A folder at this path that is not provably ours stops the run here, for removals as well.
    if (auto removed = removeOwnedPluginPackage(staging, environment); !removed)
        return removed;
    auto packageExists = exists(package);
    if (!packageExists)
        return unexpected(packageExists.error());

    // Disconnecting an absent package is a success. A present one must pass the full check
    // although just its hook table is rewritten, and the verified table goes along as the content
    // being replaced.
    if (!credentialPath) {
        if (!*packageExists)
            return {};
        auto verified = verifyPackage(package, environment);
        if (!verified)
            return unexpected(verified.error());
        if (auto removed = removeOwnedPluginPackage(staging, environment); !removed)
            return removed;
        return replaceConfigurationFile(join(package, kHookTableFile), emptiedHookTable(),
                                        verified->value(kHookTableFile));
    }

    Files verified;
    if (*packageExists) {
        auto checked = verifyPackage(package, environment);
        if (!checked)
            return unexpected(checked.error());
        verified = *checked;
    }
    if (auto removed = removeOwnedPluginPackage(staging, environment); !removed)
        return removed;

    // Connecting a disconnected package again does not take the early return below: its verified
    // table is the emptied one, which differs from the full table generated here.
    auto files = pluginPackageFiles(*credentialPath, environment);
    if (!files)
        return unexpected(files.error());
    // A package that already holds exactly these files is left as it is.
    if (!verified.isEmpty() && verified == *files)
        return {};

    if (auto made = createNewDirectory(staging, 0700); !made)
        return unexpected(AgentConfigurationError::system(made.error()));
    // Until the switch-over the staging folder holds only what this run wrote; a failed run takes
    // it away again, so that a half-built folder never blocks the next installation.
    if (auto staged = stagePackage(package, staging, *files, verified); !staged) {
        // The result of this clean-up is not looked at, so the caller learns why the staging
        // failed.
        removeTree(staging);
        return staged;
    }

    if (!verified.isEmpty()) {
        // An exchange needs both folders to exist, which a verified package guarantees. If it
        // fails, the new folder is discarded and the old package stays where it was.
        if (auto exchanged = exchangePaths(staging, package); !exchanged) {
            removeTree(staging);
            return unexpected(AgentConfigurationError::system(exchanged.error()));
        }
        // The old package now lies at the staging path.
        return removeOwnedPluginPackage(staging, environment);
    }

    // Nothing was at the package path when it was looked up. Something that has appeared there
    // since is not overwritten: EEXIST or ENOTEMPTY is reported as changed, other errors as they
    // are.
    if (auto moved = renameWithoutReplacing(staging, package); !moved) {
        removeTree(staging);
        if (moved.error().code == EEXIST || moved.error().code == ENOTEMPTY)
            return fail(Failure::changed);
        return unexpected(AgentConfigurationError::system(moved.error()));
    }
    return {};
}

} // namespace velmora
